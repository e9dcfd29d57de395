#pragma once

#include <string>
#include <vector>

#include "support/menu_items.h"

namespace avto::test {

// The keys that choose item `n` (from 1) of a menu whose bar stands on item
// `from`: the bar moved one item a key, then Enter. Given as keys of any
// kind, so that the scripted keyboard and the real terminal share the rule.
template <class Key>
std::vector<Key> pick_keys(int n, int from, const Key& up, const Key& down, const Key& enter) {
  std::vector<Key> keys;
  for (int i = from; i < n; ++i) keys.push_back(down);
  for (int i = n; i < from; ++i) keys.push_back(up);
  keys.push_back(enter);
  return keys;
}

template <class Key>
std::vector<Key> pick_keys(MenuItem item, const Key& up, const Key& down, const Key& enter) {
  return pick_keys(item.number, item.bar, up, down, enter);
}

// The same keys as the scripted keyboard takes them.
std::string pick(int n, int from = 1);
inline std::string pick(MenuItem item) {
  return pick(item.number, item.bar);
}
template <NamedItem Item>
std::string pick(Item item) {
  return pick(menu_item(item));
}

}  // namespace avto::test
