#pragma once

#include <concepts>

namespace avto::test {

// The menus the tests choose from, their items by name, numbered from 1 at
// the top as the operator counts them. Written down here apart from the
// program's tables, so that an item moved there shows in the tests.

// The main menu; its bar stands on item 1 whenever it comes up.
enum class MainItem {
  correction = 1,
  deletion,
  browse,
  load,
  save,
  new_record,
  search,
  quit,
  about
};

// The load and save sub-menus; they open with the bar on avto.dat.
enum class FileItem { named_file = 1, avto_dat, back };

// The search's field menu; the record chooser of correction and deletion
// offers its first six, up to the surname.
enum class FieldItem {
  number = 1,
  make,
  engine_no,
  chassis_no,
  plate,
  surname,
  first_name,
  patronymic,
  district,
  year,
};

// The question before a load or a save that would lose something: "no"
// first, where the bar starts, then "yes".
enum class AnswerItem { no = 1, yes };

// An item as a menu takes it: its number, and the item the bar stands on
// when the menu opens.
struct MenuItem {
  int number;
  int bar = 1;
};

constexpr MenuItem menu_item(MainItem item) {
  return {static_cast<int>(item)};
}
constexpr MenuItem menu_item(FileItem item) {
  return {static_cast<int>(item), static_cast<int>(FileItem::avto_dat)};
}
constexpr MenuItem menu_item(FieldItem item) {
  return {static_cast<int>(item)};
}
constexpr MenuItem menu_item(AnswerItem item) {
  return {static_cast<int>(item)};
}

// The `nth` entry of a values list (from 1, in the order listed), whose
// items are the register's values rather than names.
constexpr MenuItem value(int nth) {
  return {nth};
}

template <class Item>
concept NamedItem = requires(Item item) {
  { menu_item(item) } -> std::same_as<MenuItem>;
};

// `item` of a menu whose bar the keys have moved to `bar` meanwhile.
template <NamedItem Item>
constexpr MenuItem from_bar_on(Item bar, Item item) {
  return {menu_item(item).number, menu_item(bar).number};
}

}  // namespace avto::test
