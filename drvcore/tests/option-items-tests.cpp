// Option item lists without a model: the record's accessors and release,
// the fixed-choice kinds, value and paper size texts, and the paper source
// table.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core-fixture.h"
#include "kemaro/drvcore/option-items.h"
#include "model-fixture.h"

using namespace model_testing;

namespace {

// Builds option item lists by hand and runs the list, text and paper source functions over tables
// of input and expected result. Lists and their texts come from GlobalAlloc, each text copied with
// its terminator, and belong to the list until ItemListFree releases them, mostly through
// ListOwner. Fixed-choice lists are filled in two steps, first the head and then the items. Tests
// that need strings load a resource module first and free it after the last use.
LPWSTR Text(const char16_t* text) {
  const size_t n = std::char_traits<char16_t>::length(text) + 1;
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, n * sizeof(WCHAR)));
  std::memcpy(copy, text, n * sizeof(WCHAR));
  return copy;
}

// A list as the settings model allocates it, with items of the given texts
// (null for an item without text) and values 0, 1, 2, ...
OptionItemList* MakeList(std::initializer_list<const char16_t*> texts, WORD valueType = SETTING_TYPE_SHORT,
                         WORD kind = OPTION_LIST_STRINGS) {
  // GPTR gives zeroed memory, so the fields not set here, such as settingId, start at 0.
  auto* list = static_cast<OptionItemList*>(GlobalAlloc(GPTR, sizeof(OptionItemList)));
  list->listKind = kind;
  list->valueType = valueType;
  list->count = static_cast<LONG>(texts.size());
  list->items = static_cast<OptionItem*>(GlobalAlloc(GPTR, texts.size() * sizeof(OptionItem)));
  LONG i = 0;
  for (const char16_t* text : texts) {
    list->items[i].text = text ? Text(text) : nullptr;
    list->items[i].value = static_cast<SETTING_VALUE>(i);
    ++i;
  }
  return list;
}

// Frees the list on every way out of a test, including the early return of a failed ASSERT. The
// list must be whole again by then.
struct ListOwner {
  OptionItemList* list;
  ~ListOwner() { ItemListFree(list); }
};

// As a data file the module only serves its resources and none of its code runs. A failed load
// gives null, which the callers assert on, and a loaded module has to be freed by them.
HMODULE LoadDataModule(const char* name) {
  const std::u16string path = Wide((kemaro::testing::bin_dir() / name).string());
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

TEST(OptionItems, AccessorsCheckTheListAndTheIndex) {
  // A null list counts -1, which keeps it apart from an empty one with 0.
  EXPECT_EQ(ItemListCount(nullptr), -1);
  EXPECT_EQ(ItemListGetType(nullptr), 0);
  EXPECT_FALSE(ItemListSetType(nullptr, 2));
  EXPECT_EQ(ItemListGet(nullptr, 0), nullptr);
  EXPECT_FALSE(ItemListFree(nullptr));

  ListOwner owner{MakeList({u"Portrait", u"Landscape"})};
  OptionItemList* list = owner.list;
  EXPECT_EQ(ItemListCount(list), 2);
  // The type these accessors read and write is listKind, not the valueType of the items.
  EXPECT_EQ(ItemListGetType(list), OPTION_LIST_STRINGS);
  EXPECT_TRUE(ItemListSetType(list, OPTION_LIST_SINGLE));
  EXPECT_EQ(ItemListGetType(list), OPTION_LIST_SINGLE);
  // These indexes lie just before the first item, just past the last of two, and far outside.
  for (LONG i : {-1L, 2L, 100L}) {
    EXPECT_EQ(ItemListGet(list, i), nullptr) << i;
    EXPECT_EQ(ItemListGetItem(list, i), nullptr) << i;
    EXPECT_EQ(ItemListGetText(list, i), nullptr) << i;
    EXPECT_EQ(ItemListGetIcon(list, i), nullptr) << i;
    EXPECT_EQ(ItemListGetData(list, i), nullptr) << i;
  }
  EXPECT_EQ(ItemListGet(list, 1), &list->items[1]);
  EXPECT_EQ(Narrow(ItemListGetText(list, 1)), "Landscape");

  // A head without items: the count is the head's, every item is null.
  OptionItem* items = list->items;
  list->items = nullptr;
  EXPECT_EQ(ItemListCount(list), 2);
  EXPECT_EQ(ItemListGet(list, 0), nullptr);
  EXPECT_EQ(ItemListGetText(list, 0), nullptr);
  // The array goes back so that the owner's release at the end of the test finds it. Otherwise the
  // items and their texts would leak.
  list->items = items;
}

TEST(OptionItems, FindMatchesTheBeginningOfTheFirstItemsText) {
  ListOwner owner{MakeList({nullptr, u"Letter Small", u"Le", u"Legal"})};
  struct Row {
    const char16_t* text;
    LONG index;  // -1: none
  };
  // The search is case-sensitive, and order wins over an exact match: "Le" finds "Letter Small" at
  // 1, not "Le" at 2. Item 0 has no text and is passed over, so the empty text, which begins every
  // text, finds item 1. A search text longer than the item's own does not match.
  const Row rows[] = {{u"Le", 1}, {u"Leg", 3}, {u"Letter Small", 1}, {u"le", -1}, {u"Letter Smaller", -1}, {u"", 1}};
  for (const Row& row : rows) {
    OptionItem* found = ItemListFind(owner.list, row.text);
    EXPECT_EQ(found, row.index < 0 ? nullptr : &owner.list->items[row.index]) << Narrow(row.text);
  }
  EXPECT_EQ(ItemListFind(owner.list, nullptr), nullptr);
  EXPECT_EQ(ItemListFind(nullptr, u"Le"), nullptr);
}

TEST(OptionItems, FreeingReleasesTextValuesButNotTheLengthsOfATextRange) {
  // A text list owns its value texts.
  OptionItemList* texts = MakeList({u"one", u"two"}, SETTING_TYPE_TEXT, OPTION_LIST_STRINGS);
  texts->items[0].value = reinterpret_cast<ULONG_PTR>(Text(u"first"));
  // MakeList left the number 1 here, which a text list would take for a pointer. Zero means that
  // the item has no text value.
  texts->items[1].value = 0;
  EXPECT_TRUE(ItemListFree(texts));
  // A text length range (kind 6) holds numbers in its values.
  OptionItemList* range = MakeList({u"min", u"max", nullptr}, SETTING_TYPE_TEXT, OPTION_LIST_TEXT);
  // Both lists have the value type text, so only the list kind tells that 1 and 63 are lengths.
  // Freeing by value type alone would treat them as pointers.
  range->items[0].value = 1;
  range->items[1].value = 63;
  EXPECT_TRUE(ItemListFree(range));
}

TEST(OptionItems, FixedChoiceKindsGiveTheirItemCountsAndValues) {
  static const LONG kValues[] = {10, 20, 30};
  static const WORD kStrings[] = {10, 11, 12};
  static const WORD kOnOff[] = {1, 2};
  struct Row {
    const char* name;
    FixedChoiceList fixed;
    int head;
    LONG count;
    std::vector<LONG> values;
    std::vector<std::string> texts;
  };
  // The on and off row names neither count nor values: the kind itself gives two items, 1 and then
  // 0. The range kinds put the second value first, so 10, 20, 30 becomes 20, 10, 30, and a text
  // range has 0 in the third place.
  const Row rows[] = {
      {"on and off", {OPTION_LIST_ON_OFF, SETTING_TYPE_LONG, 0, nullptr, kOnOff}, 1, 2, {1, 0}, {"On", "Off"}},
      {"texts by string id", {OPTION_LIST_STRINGS, SETTING_TYPE_WORD, 3, kValues, kStrings}, 1, 3, {10, 20, 30},
       {"Draft", "Normal", "Fine"}},
      {"one item", {OPTION_LIST_SINGLE, SETTING_TYPE_SHORT, 0, kValues, nullptr}, 1, 1, {10}, {""}},
      {"a range: second, first, third", {OPTION_LIST_RANGE, SETTING_TYPE_SHORT, 0, kValues, nullptr}, 1, 3,
       {20, 10, 30}, {"", "", ""}},
      {"a text range: second, first, none", {OPTION_LIST_TEXT, SETTING_TYPE_TEXT, 0, kValues, nullptr}, 1, 3,
       {20, 10, 0}, {"", "", ""}},
      {"kind 5 is no fixed kind", {5, SETTING_TYPE_SHORT, 2, kValues, nullptr}, 0, 0, {}, {}},
  };
  HMODULE texts = LoadDataModule("option-texts.xrs");
  ASSERT_NE(texts, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* list = static_cast<OptionItemList*>(GlobalAlloc(GPTR, sizeof(OptionItemList)));
    const OptionListSource source{&row.fixed, nullptr};
    // The head comes first, since it sets the kind and the count; the items follow in a separate
    // step.
    EXPECT_EQ(ItemListFillHead(nullptr, 300, nullptr, list, &source, nullptr, nullptr), row.head);
    // The setting id is expected even for kind 5, where the head is refused.
    EXPECT_EQ(list->settingId, 300);
    if (row.head == 1) {
      EXPECT_EQ(ItemListCount(list), row.count);
      EXPECT_EQ(ItemListGetType(list), row.fixed.listKind);
      ASSERT_TRUE(ItemListFillFixedItems(list, &row.fixed, texts, 1000));
      for (LONG i = 0; i < row.count; ++i) {
        // The cast compares the low 16 bits, which is enough because the expected values all fit a
        // SHORT.
        EXPECT_EQ(static_cast<SHORT>(ItemListGet(list, i)->value), row.values[i]) << i;
        EXPECT_EQ(Narrow(ItemListGetText(list, i)), row.texts[i]) << i;
      }
    }
    ItemListFree(list);
  }
  FreeLibrary(texts);
}

// A list function that records its call and answers with its own result.
struct FunctionCall {
  ModelHandle* handle;
  WORD mode;
  WORD settingId;
  OptionListRequest request;
};
// A plain function pointer carries no state of its own, so the call is recorded in a global and
// the wanted answer is read from one. Set g_answer before the list function runs.
FunctionCall g_call;
int g_answer = 1;
int RecordingFunction(ModelHandle* handle, WORD mode, WORD settingId, LPVOID argument) {
  // The request is copied because its owner may drop it once the call returns. The copy still
  // points to the caller's list, so the count written next lands there.
  g_call = {handle, mode, settingId, *static_cast<OptionListRequest*>(argument)};
  g_call.request.list->count = 3;
  return g_answer;
}

TEST(OptionItems, AListFunctionFillsTheHeadAndItsResultIsGivenBack) {
  // Only the addresses of these three matter: they show that each pointer arrives in its own field
  // of the request.
  int settings = 0, value = 0, context = 0;
  // The answer 7 shows that the result comes back unchanged rather than reduced to 0 or 1.
  for (int answer : {1, 0, 7}) {
    g_answer = answer;
    auto* list = static_cast<OptionItemList*>(GlobalAlloc(GPTR, sizeof(OptionItemList)));
    const OptionListSource source{nullptr, &RecordingFunction};
    EXPECT_EQ(ItemListFillHead(nullptr, 12, &settings, list, &source, &value, &context), answer);
    EXPECT_EQ(g_call.mode, OPTION_FUNCTION_HEAD);
    EXPECT_EQ(g_call.settingId, 12);
    EXPECT_EQ(g_call.request.list, list);
    EXPECT_EQ(g_call.request.settings, &settings);
    EXPECT_EQ(g_call.request.value, &value);
    EXPECT_EQ(g_call.request.context, &context);
    EXPECT_EQ(ItemListCount(list), 3);
    // This list counts 3 items but has no item array, and the release has to cope with that.
    ItemListFree(list);
  }
  // Without a source and without a model there is no list.
  auto* list = static_cast<OptionItemList*>(GlobalAlloc(GPTR, sizeof(OptionItemList)));
  EXPECT_EQ(ItemListFillHead(nullptr, 7, nullptr, list, nullptr, nullptr, nullptr), 0);
  ItemListFree(list);
}

TEST(OptionItems, SettingValuesAsText) {
  struct Row {
    WORD type;
    ULONGLONG value;
    const char* text;  // null: no text
  };
  // The same bits read differently by type: 0xFFFF is -1 as a SHORT and 65535 as a WORD, and
  // 0xFFFFFFFB is -5 as a LONG. Types without a text form give null.
  const Row rows[] = {{SETTING_TYPE_SHORT, 0xFFFF, "-1"},        {SETTING_TYPE_WORD, 0xFFFF, "65535"},
                      {SETTING_TYPE_LONG, 0xFFFFFFFB, "-5"},     {SETTING_TYPE_FONTLONG, 42, "42"},
                      {SETTING_TYPE_INT, 0x80000000, "-2147483648"}, {SETTING_TYPE_DWORD, 7, "7"},
                      {SETTING_TYPE_BYTE, 200, "200"},           {7, 1, nullptr},
                      {SETTING_TYPE_LOGFONT, 1, nullptr},        {11, 1, nullptr}};
  for (const Row& row : rows) {
    WCHAR buffer[32] = {u'?', 0};
    LPWSTR out = FormatSettingValue(row.type, &row.value, buffer, 32);
    if (row.text) {
      EXPECT_EQ(out, buffer) << row.type;
      EXPECT_EQ(Narrow(buffer), row.text) << row.type;
    } else {
      EXPECT_EQ(out, nullptr) << row.type;
    }
  }
  WCHAR buffer[32];
  // For a text setting the value pointer is the string itself, not the address of a pointer to it.
  EXPECT_EQ(Narrow(FormatSettingValue(SETTING_TYPE_TEXT, u"Tray 2", buffer, 32)), "Tray 2");
  const WORD value = 1;
  EXPECT_EQ(FormatSettingValue(SETTING_TYPE_WORD, &value, nullptr, 32), nullptr);
  EXPECT_EQ(FormatSettingValue(SETTING_TYPE_WORD, &value, buffer, 0), nullptr);
}

// A value is written only when it fits the buffer whole with its
// terminator; the characters past the capacity are never touched.
TEST(OptionItems, SettingValueTextsKeepToTheCapacity) {
  const ULONGLONG lowest = 0x80000000;
  const char16_t* longText = u"Manual feed tray, heavy paper";  // 29 characters
  struct Row {
    WORD type;
    const void* value;
    size_t capacity;
    const char* text;  // null: refused
  };
  // The lowest INT has 11 characters and needs 12 with the terminator, so a capacity of 11 is
  // refused. In the same way the 29 characters of the long text need 30.
  const Row rows[] = {
      {SETTING_TYPE_INT, &lowest, 12, "-2147483648"}, {SETTING_TYPE_INT, &lowest, 11, nullptr},
      {SETTING_TYPE_TEXT, longText, 30, "Manual feed tray, heavy paper"},
      {SETTING_TYPE_TEXT, longText, 29, nullptr},     {SETTING_TYPE_TEXT, longText, 8, nullptr},
      {SETTING_TYPE_TEXT, u"", 1, ""},
  };
  for (const Row& row : rows) {
    // Four extra characters behind the stated capacity act as a guard: a write past the end would
    // change a '#'.
    std::vector<WCHAR> buffer(row.capacity + 4, u'#');
    LPWSTR out = FormatSettingValue(row.type, row.value, buffer.data(), row.capacity);
    if (row.text) {
      EXPECT_EQ(out, buffer.data()) << row.capacity;
      EXPECT_EQ(Narrow(buffer.data()), row.text) << row.capacity;
    } else {
      EXPECT_EQ(out, nullptr) << row.capacity;
      // A refused value leaves an empty string, not the part that would have fitted.
      EXPECT_EQ(buffer[0], 0) << row.capacity;
    }
    for (size_t i = row.capacity; i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], u'#') << row.capacity << " at " << i;
    }
  }
}

TEST(OptionItems, PaperSizeTextsInMillimetresAndInches) {
  HMODULE module = LoadDataModule("kemaroir.xrs");
  ASSERT_NE(module, nullptr);
  int settings = 0, printer = 0;
  struct Row {
    WORD width, length;
    UnitSelector units;
    const char* text;
  };
  // Sizes are in tenths of a millimetre: 2159 / 254 = 8.50 inches. The first flag chooses inches,
  // and the second cuts them to one decimal but changes nothing in millimetres. Millimetres are
  // cut, not rounded: 2109 gives 210.
  const Row rows[] = {{2159, 2794, {TRUE, FALSE}, "Letter 8.50 x 11.00 in"},
                      {2159, 2794, {TRUE, TRUE}, "Letter 8.5 x 11.0 in"},
                      {2100, 2970, {FALSE, FALSE}, "Letter 210 x 297 mm"},
                      {2109, 2979, {FALSE, TRUE}, "Letter 210 x 297 mm"}};
  for (const Row& row : rows) {
    const PaperSizeText paper{row.width, row.length, u"Letter"};
    Block text(FormatPaperSizeText(module, &settings, &printer, &paper, &row.units));
    ASSERT_NE(text.p, nullptr);
    EXPECT_EQ(Narrow(static_cast<LPCWSTR>(text.p)), row.text);
  }
  const PaperSizeText paper{2100, 2970, u"A4"};
  const UnitSelector mm{FALSE, FALSE};
  // Each of these calls leaves out a different argument, and any one missing is enough for a null
  // result.
  EXPECT_EQ(FormatPaperSizeText(module, nullptr, &printer, &paper, &mm), nullptr);
  EXPECT_EQ(FormatPaperSizeText(module, &settings, nullptr, &paper, &mm), nullptr);
  EXPECT_EQ(FormatPaperSizeText(module, &settings, &printer, nullptr, &mm), nullptr);
  EXPECT_EQ(FormatPaperSizeText(module, &settings, &printer, &paper, nullptr), nullptr);
  EXPECT_EQ(FormatPaperSizeText(nullptr, &settings, &printer, &paper, &mm), nullptr);
  FreeLibrary(module);
}

TEST(OptionItems, TheCustomSizeItemOfASourceListShowsTheSourcesSize) {
  HMODULE module = LoadDataModule("kemaroir.xrs");
  ASSERT_NE(module, nullptr);
  drvcore_testing::Buffers buffers;
  // Tray 2 (source 3): paper size setting 6147, custom size 6192 x 6207.
  buffers.Set(6192, SETTING_TYPE_WORD, 1000);
  buffers.Set(6207, SETTING_TYPE_WORD, 1500);
  const UnitSelector mm{FALSE, FALSE};
  ListOwner owner{MakeList({u"A4", u"Custom Size", u"Custom Size"})};
  owner.list->items[0].value = 9;
  owner.list->items[1].value = PAPER_CODE_CUSTOM;
  owner.list->items[2].value = PAPER_CODE_CUSTOM;
  EXPECT_TRUE(ItemListCustomSizeText(module, 6147, owner.list, buffers.dm(), buffers.pd(), &mm));
  EXPECT_EQ(Narrow(ItemListGetText(owner.list, 0)), "A4");
  // The text starts with a space because no paper name stands before the size. Only the first item
  // with the custom code is rewritten, so item 2 keeps its text.
  EXPECT_EQ(Narrow(ItemListGetText(owner.list, 1)), " 100 x 150 mm");
  EXPECT_EQ(Narrow(ItemListGetText(owner.list, 2)), "Custom Size");
  // Another setting's list stays as it is.
  ListOwner other{MakeList({u"A4", u"Custom Size"})};
  other.list->items[1].value = PAPER_CODE_CUSTOM;
  // Setting 8 is not the paper size of a source. That leaves nothing to do and counts as success,
  // unlike the unreadable settings below.
  EXPECT_TRUE(ItemListCustomSizeText(module, 8, other.list, buffers.dm(), buffers.pd(), &mm));
  EXPECT_EQ(Narrow(ItemListGetText(other.list, 1)), "Custom Size");
  // Unreadable settings keep the old text.
  EXPECT_FALSE(ItemListCustomSizeText(module, 6147, other.list, nullptr, nullptr, &mm));
  EXPECT_EQ(Narrow(ItemListGetText(other.list, 1)), "Custom Size");
  FreeLibrary(module);
}

TEST(OptionItems, PaperSourceSettings) {
  struct Row {
    WORD source;
    BOOL found;
    WORD ids[PAPER_SOURCE_SETTINGS];
  };
  // The five settings of a source lie 15 apart, such as 6145, 6160, 6175, 6190 and 6205, and
  // neighbouring rows differ by 1. Position 0 is the paper size setting, and positions 3 and 4 are
  // the custom width and length.
  const Row rows[] = {{1, TRUE, {6145, 6160, 6175, 6190, 6205}},
                      {269, TRUE, {6146, 6161, 6176, 6191, 6206}},
                      {3, TRUE, {6147, 6162, 6177, 6192, 6207}},
                      {270, TRUE, {6148, 6163, 6178, 6193, 6208}},
                      {271, TRUE, {6149, 6164, 6179, 6194, 6209}},
                      {2, FALSE, {}},
                      {272, FALSE, {}}};
  for (const Row& row : rows) {
    WORD ids[PAPER_SOURCE_SETTINGS] = {};
    EXPECT_EQ(GetPaperSourceSettingIds(row.source, ids), row.found) << row.source;
    if (row.found) {
      EXPECT_EQ(std::vector<WORD>(ids, ids + 5), std::vector<WORD>(row.ids, row.ids + 5));
    }
    WORD width = 0, length = 0;
    // This lookup starts from the paper size setting, not from the source. For a source that was
    // not found the id is 0, which has to fail as well.
    EXPECT_EQ(GetPaperSourceCustomSizeIds(row.ids[0], &width, &length), row.found) << row.source;
    if (row.found) {
      EXPECT_EQ(width, row.ids[3]);
      EXPECT_EQ(length, row.ids[4]);
    }
  }
  WORD width, length;
  // 6150 is the first id after the last paper size setting, 6149.
  EXPECT_FALSE(GetPaperSourceCustomSizeIds(6150, &width, &length));
}

TEST(OptionItems, ItemTextsComeFromTheModuleOrTheValueIntoTheCallersContext) {
  HMODULE texts = LoadDataModule("option-texts.xrs");
  ASSERT_NE(texts, nullptr);
  ItemTextContext context{texts, 1000};
  const SETTING_VALUE first = 5;
  ASSERT_TRUE(LoadItemText(11, nullptr, &first, SETTING_TYPE_WORD, &context));
  EXPECT_EQ(Narrow(context.text), "Normal");
  // The value pointer leads into the context itself, so the context must stay in place for as long
  // as the value is used.
  EXPECT_EQ(context.value, &context.valueCell);
  EXPECT_EQ(*static_cast<const WORD*>(context.value), 5);

  // A second context (another sheet) leaves the first one's value and text.
  const SETTING_VALUE second = 9;
  ItemTextContext other{texts, 1000};
  ASSERT_TRUE(LoadItemText(12, nullptr, &second, SETTING_TYPE_WORD, &other));
  EXPECT_EQ(Narrow(other.text), "Fine");
  EXPECT_EQ(*static_cast<const WORD*>(other.value), 9);
  EXPECT_EQ(Narrow(context.text), "Normal");
  EXPECT_EQ(*static_cast<const WORD*>(context.value), 5);

  // A text passed in is used as it is, and no string is looked up for it.
  ASSERT_TRUE(LoadItemText(0, u"given", &second, SETTING_TYPE_WORD, &other));
  EXPECT_EQ(Narrow(other.text), "given");
  const LPCWSTR textValue = u"Tray 2";
  // Here a text value is passed as the address of its pointer, unlike in FormatSettingValue, and
  // it is read back from the context the same way.
  ASSERT_TRUE(LoadItemText(0, nullptr, &textValue, SETTING_TYPE_TEXT, &other));
  EXPECT_EQ(Narrow(*static_cast<const LPCWSTR*>(other.value)), "Tray 2");
  // Offset 99 has no string in the module and no text is given, so the load fails.
  EXPECT_FALSE(LoadItemText(99, nullptr, &second, SETTING_TYPE_WORD, &other));
  FreeLibrary(texts);
}

// Sheets on several threads load their texts at once: each thread sees its
// own text and value every time.
TEST(OptionItems, ItemTextsOfSeveralThreadsStayApart) {
  HMODULE texts = LoadDataModule("option-texts.xrs");
  ASSERT_NE(texts, nullptr);
  struct Choice {
    UINT offset;
    const char* text;
  };
  // Texts and values all differ, so anything that leaked from one thread into another would be
  // counted.
  const Choice choices[] = {{1, "On"}, {2, "Off"}, {10, "Draft"}, {11, "Normal"}, {12, "Fine"}};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (const Choice& choice : choices) {
    // The threads use the module handle and the counter by reference, so they must be joined
    // before this function ends.
    threads.emplace_back([&, choice] {
      // One context serves all 300 rounds of a thread, so each load also overwrites the one
      // before.
      ItemTextContext context{texts, 1000};
      for (int round = 0; round < 300; ++round) {
        const SETTING_VALUE value = choice.offset;
        if (!LoadItemText(choice.offset, nullptr, &value, SETTING_TYPE_WORD, &context) ||
            Narrow(context.text) != choice.text || *static_cast<const WORD*>(context.value) != choice.offset) {
          ++mismatches;
        }
      }
    });
  }
  // Joining comes before the count is read and before the module is freed, because the threads
  // load strings from it to the end.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  FreeLibrary(texts);
}

}  // namespace
