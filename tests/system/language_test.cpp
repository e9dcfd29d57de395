// The program's messages for the command line and standard error: filled
// in with their data, in English without the catalogue, and in Russian
// with it, where they say what the screen says.
#include "system/language.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/languages.h"
#include "support/scripted_terminal.h"
#include "system/cp866.h"
#include "system/error_number.h"
#include "system/failure_reason.h"
#include "system/wording.h"

namespace avto {
namespace {

TEST(Filled, PutsTheDataInTurnOrWhereTheirNumbersSay) {
  struct Case {
    std::string text;
    std::vector<std::string> data;
    std::string filled;
  };
  // A plain %s after %1$s takes the second value. Values put in are not searched again, so a %s
  // inside the data stays. A directive without a value, or of another kind such as %d, is left as
  // written, and spare values are ignored.
  const Case cases[] = {
      {"%s: %s records", {"avto.dat", "3"}, "avto.dat: 3 records"},
      {"%2$s, then %1$s", {"first", "second"}, "second, then first"},
      {"%1$s and %1$s again, then %s", {"a", "b"}, "a and a again, then b"},
      {"100%% of %s", {"them"}, "100% of them"},
      {"a data's own %s stays", {"%s %2$s"}, "a data's own %s %2$s stays"},
      {"%s and %s", {"one"}, "one and %s"},
      {"%d is no directive of ours: %s", {"x"}, "%d is no directive of ours: x"},
      {"%3$s is beyond the data", {"a"}, "%3$s is beyond the data"},
      {"ends in %", {}, "ends in %"},
      {"", {"x"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(filled(c.text, c.data), c.filled) << c.text;
}

// The first text is what the screen shows, in code page 866, and the second is the English told on
// the command line.
constexpr Phrase in_field{"в поле %s %s"_cp866, "the field %s %s"};
constexpr Phrase no_value{"нет значения"_cp866, "has no value"};
constexpr Phrase punctuation{"(%s)"};

TEST(Wording, ReadsAsTheScreenShowsItOrInEnglishWithItsDataInBoth) {
  // One argument is plain data and the other a phrase. The data reads the same in both results,
  // but the phrase must follow the language of the text around it.
  const Wording nested(in_field, {Wording("make"), Wording(no_value)});
  EXPECT_EQ(nested.screen(), test::cp("в поле make нет значения"));
  EXPECT_EQ(nested.told(), "the field make has no value");

  const Wording data(test::cp("Ошибка: №1"));
  EXPECT_EQ(data.screen(), test::cp("Ошибка: №1"));
  EXPECT_EQ(data.told(), "Ошибка: №1") << "data in code page 866 told in UTF-8";

  const Wording bracketed(punctuation, {Wording("x")});
  EXPECT_EQ(bracketed.told(), "(x)") << "punctuation alone is no English";

  // The explanation is data, joined after a colon and left untranslated in both.
  const Wording reason = explained(no_value, Wording("FATAL: no"));
  EXPECT_EQ(reason.screen(), test::cp("нет значения: FATAL: no"));
  EXPECT_EQ(reason.told(), "has no value: FATAL: no");

  EXPECT_TRUE(Wording().empty());
  EXPECT_FALSE(Wording(no_value).empty());
}

TEST(Language, CountsTakeTheirPluralForms) {
  struct Case {
    unsigned long count;
    const char* english;
    const char* russian;
  };
  // The Russian form follows the last digits: 1, 21 and 101 take the first form, 2, 4, 22 and 1002
  // the second, the others the third. 11 to 14 and 111 belong to the third despite their last
  // digit.
  const Case cases[] = {
      {0, "0 records", "0 записей"},       {1, "1 record", "1 запись"},
      {2, "2 records", "2 записи"},        {4, "4 records", "4 записи"},
      {5, "5 records", "5 записей"},       {11, "11 records", "11 записей"},
      {12, "12 records", "12 записей"},    {14, "14 records", "14 записей"},
      {21, "21 records", "21 запись"},     {22, "22 records", "22 записи"},
      {25, "25 records", "25 записей"},    {101, "101 records", "101 запись"},
      {111, "111 records", "111 записей"}, {1002, "1002 records", "1002 записи"},
  };
  for (const test::Language* language : test::languages()) {
    const test::MessagesIn messages(*language);
    for (const Case& c : cases) {
      SCOPED_TRACE(language->name + " " + std::to_string(c.count));
      // The count is given twice: as a number it chooses the plural form, as text it fills the
      // second %s.
      const std::string said = filled(translated("%s: %s record", "%s: %s records", c.count),
                                      {"avto.dat", std::to_string(c.count)});
      EXPECT_EQ(said,
                std::string("avto.dat: ") + (language == &test::english() ? c.english : c.russian));
    }
  }
}

// Every reason and every error's message the screen shows in Russian is
// the same words on the command line in Russian, and English words in
// English.
TEST(Language, InRussianTheCatalogueSaysWhatTheScreenShows) {
  std::vector<Wording> texts;
  // The phrase for a number without a message of its own. Known numbers are told from unknown ones
  // by its address, so error_phrase must return this same object for every unknown number.
  const Phrase& unknown = error_phrase(ErrorNumber{-1});
  texts.emplace_back(unknown);
  for (int number = 0; number < 10000; ++number)
    if (&error_phrase(ErrorNumber{number}) != &unknown)
      texts.emplace_back(error_phrase(ErrorNumber{number}));
  for (int error = 1; error < 256; ++error) texts.push_back(errno_reason(error));
  for (const FailureReason reason :
       {FailureReason::no_permission, FailureReason::no_space, FailureReason::read_only_file_system,
        FailureReason::no_such_file, FailureReason::is_directory, FailureReason::not_regular_file,
        FailureReason::foreign_link})
    texts.push_back(reason_text(reason));
  // Guards against a scan that finds next to nothing. The unknown phrase, 255 errnos and 7 reasons
  // make 263 texts, so at least 18 known error numbers are needed to pass 280.
  ASSERT_GT(texts.size(), 280u);
  for (const test::Language* language : test::languages()) {
    const test::MessagesIn messages(*language);
    // The texts were built before any language was set, so told() has to look up its translation
    // when it is called.
    for (const Wording& text : texts) {
      const std::string screen = cp866_to_utf8(text.screen());
      SCOPED_TRACE(language->name + ": " + screen);
      if (language == &test::russian()) {
        EXPECT_EQ(text.told(), screen);
      } else {
        EXPECT_EQ(test::mixed_lines(text.told(), *language), std::vector<std::string>{});
      }
    }
  }
}

// Without its locale installed, or with the C locale, the user's language
// is English, whatever LANGUAGE asks for.
TEST(Language, WithoutARussianLocaleTheMessagesAreEnglish) {
  const std::vector<test::Language> cases = {
      {"no locale", {{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", ""}, {"LOCPATH", ""}, {"LANGUAGE", ""}}},
      {"C",
       {{"LANG", "C"}, {"LC_ALL", ""}, {"LANGUAGE", "ru"}, {"LOCPATH", test::locale_directory()}}},
      {"LC_ALL over LANG",
       {{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", "C"}, {"LOCPATH", test::locale_directory()}}},
  };
  // Each case has its own MessagesIn, which ends before the next begins, so that two settings do
  // not overlap.
  for (const test::Language& c : cases) {
    SCOPED_TRACE(c.name);
    const test::MessagesIn messages(c);
    EXPECT_EQ(errno_reason(ENOENT).told(), "no such file or directory");
  }
  // The counter-check: with the Russian setting the same errno is told in Russian, so the English
  // above comes from the settings and not from a catalogue that cannot be found.
  const test::MessagesIn russian(test::russian());
  EXPECT_EQ(errno_reason(ENOENT).told(), "нет такого файла или каталога");
}

}  // namespace
}  // namespace avto
