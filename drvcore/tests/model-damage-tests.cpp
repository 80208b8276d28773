// Damaged copies of the sample model: cut at many places or with bytes
// changed, each copy either fails to open or answers every query, option
// list and icon with results or clean errors, never reading out of bounds.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/option-items.h"
#include "model-fixture.h"

using namespace model_testing;

namespace {

using Bytes = std::vector<char>;

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every setting id the sample model may have a feature for.
std::vector<WORD> SettingIds() {
  std::vector<WORD> ids;
  for (WORD id = 1; id <= 400; ++id) ids.push_back(id);
  for (WORD id : {1295, 1335, 1824, 4097, 4098, 4101, 4103, 4104, 4356, 5127, 5137, 5153, 5163, 5174, 6145,
                  6146, 6147, 6148, 6149, 36888, 0x8001, 0x8002, 0x8003, 0x800B})
    ids.push_back(id);
  return ids;
}

// A query's error code is one the model handle documents.
void ExpectDocumented(WORD error) {
  EXPECT_TRUE(error == MODEL_ERROR_NONE || error == MODEL_ERROR_FAILED || error == MODEL_ERROR_NOT_FOUND ||
              error == MODEL_ERROR_NO_MEMORY)
      << "error " << error;
}

// Asks everything of the model: each query answers, or fails with one of
// the documented error codes. The number of answers.
int AskEverything(ModelHandle* handle) {
  int answers = 0;
  WORD error = 0;
  for (WORD id : SettingIds()) {
    ULONG_PTR value = 0;
    WORD type = 0;
    if (ModelGetDefaultValue(handle, id, &value, &type, &error)) {
      ModelFreeValue(value, type);
      ++answers;
    }
    ExpectDocumented(error);
    OptionItemList* list = static_cast<OptionItemList*>(GlobalAlloc(GPTR, sizeof(OptionItemList)));
    if (ItemListFillHead(handle, id, nullptr, list, nullptr, nullptr, nullptr) == 1) {
      answers += ItemListFillModelItems(handle, list, nullptr) ? 1 : 0;
    }
    ItemListFree(list);
    WORD width = 0, length = 0;
    answers += ModelGetDefaultPaperSize(handle, id, &width, &length, &error);
    ExpectDocumented(error);
    // A value slot as the settings model holds one: wide enough for the
    // option's type, whatever it is.
    const ULONGLONG a4 = 9;
    answers += ModelHasOptionValue(handle, id, &a4);
  }
  for (WORD kind = 0; kind < 14; ++kind) {
    LPWSTR text = nullptr;
    if (DddReadFileName(handle->model, kind, &text) == DDD_OK) ++answers;
    DddFreeBuffer(text);
  }
  for (WORD which = 0; which < 2; ++which) {
    LPWSTR text = nullptr;
    if (DddReadRegistryPath(handle->model, which, &text) == DDD_OK) ++answers;
    DddFreeBuffer(text);
  }
  PaperMatch match{};
  const PaperQuery query{0, 2970, 2100, nullptr};
  answers += ModelFindPaper(handle, 8, PAPER_QUERY_SIZE, &query, &match, &error);
  ExpectDocumented(error);
  FreePaperMatch(&match);
  answers += ModelHasCapability(handle->model, 0xFFFF0027);
  answers += ModelJobControlKind(handle->model);
  answers += ModelMaxCopies(handle) + ModelColorKind(handle) + ModelFieldSetSelector(handle);
  Block name(ModelGetModelName(handle, &error));
  return answers;
}

// Opens the damaged pair and asks everything: the open fails with a
// refusal (or for lack of memory), or every query answers or fails with a
// documented error. The answers, -1 when the open failed.
int OpenAndAsk(const Bytes& model, const Bytes& partner) {
  const fs::path dir = kemaro::testing::test_root();
  WriteAll(dir / "VK4800QX.DDD", model);
  WriteAll(dir / "VK4800QX.DPF", partner);
  OpenModel open(dir / "VK4800QX.DDD");
  if (open.status() != DDD_OK) {
    EXPECT_TRUE(open.status() == DDD_ERROR || open.status() == DDD_NO_MEMORY) << "open status " << open.status();
    return -1;
  }
  return AskEverything(open.get());
}


TEST(ModelDamage, TheIntactModelAnswers) {
  OpenModel open(Sample("VK4800QX.DDD"));
  ASSERT_EQ(open.status(), DDD_OK);
  EXPECT_GT(AskEverything(open.get()), 100);
}

TEST(ModelDamage, CutModelDatabases) {
  const Bytes model = ReadAll(Sample("VK4800QX.DDD"));
  const Bytes partner = ReadAll(Sample("VK4800QX.DPF"));
  ASSERT_GT(model.size(), 1000u);
  std::vector<size_t> cuts = {0, 1, 92, 96, 160, 223, 224, 226, 228};
  for (size_t i = 1; i < 48; ++i) cuts.push_back(model.size() * i / 48);
  cuts.push_back(model.size() - 1);
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const int answers = OpenAndAsk(Bytes(model.begin(), model.begin() + cut), partner);
    if (cut < DDD_TABLES_OFFSET) EXPECT_EQ(answers, -1) << "a model database without its whole header";
  }
}

TEST(ModelDamage, CutPartnerFiles) {
  const Bytes model = ReadAll(Sample("VK4800QX.DDD"));
  const Bytes partner = ReadAll(Sample("VK4800QX.DPF"));
  std::vector<size_t> cuts = {0, 100, 224};
  for (size_t i = 1; i < 32; ++i) cuts.push_back(partner.size() * i / 32);
  cuts.push_back(partner.size() - 1);
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const int answers = OpenAndAsk(model, Bytes(partner.begin(), partner.begin() + cut));
    if (cut < DDD_TABLES_OFFSET) EXPECT_EQ(answers, -1) << "a partner file without its whole header";
  }
}

TEST(ModelDamage, ChangedBytes) {
  const Bytes model = ReadAll(Sample("VK4800QX.DDD"));
  const Bytes partner = ReadAll(Sample("VK4800QX.DPF"));
  std::mt19937 random(6);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Bytes damagedModel = model, damagedPartner = partner;
    // A few bytes of each file, past the header so that it still opens.
    for (int i = 0; i < 6; ++i) {
      damagedModel[224 + random() % (model.size() - 224)] = static_cast<char>(random());
      damagedPartner[224 + random() % (partner.size() - 224)] = static_cast<char>(random());
    }
    OpenAndAsk(damagedModel, damagedPartner);  // asserts the documented results itself
  }
}

}  // namespace
