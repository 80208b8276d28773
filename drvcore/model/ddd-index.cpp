// The directory of a model database and its per-kind record indexes: how a
// record is found by key or by number, in the model database or in the
// partner file.
#include "ddd-internal.h"

namespace {

// The kinds of the directory entries, in their fixed order. Entries are
// found by their place in this order, never by a stored kind number.
constexpr WORD kDirectoryKinds[DDD_DIRECTORY_KINDS] = {3,  4,  5,  6,  17, 7,  8,  9,  10, 11, 12,
                                                       13, 14, 15, 16, 18, 19, 20, 21, 22, 23};

int DirectoryPlace(WORD kind) {
  for (int p = 0; p < DDD_DIRECTORY_KINDS; ++p) {
    if (kDirectoryKinds[p] == kind) {
      return p;
    }
  }
  return -1;
}

// Reads the count N of the kind's index and checks that its N entries lie
// inside the image; the position is then at entry 1.
WORD ReadIndexCount(DddStream* model, WORD kind, WORD* count) {
  DDD_CHECK(DddSeekKindIndex(model, kind));
  DDD_CHECK(DddReadWord(model, count));
  if (static_cast<DWORD>(*count) * DDD_INDEX_ENTRY_SIZE > ddd::Remaining(model)) {
    return DDD_ERROR;
  }
  return DDD_OK;
}

// Reads the entry at the position and positions its file at the body.
WORD FollowEntry(DddStream* model, DddStream* partner, WORD* selector, DddStream** selected) {
  BYTE which = 0;
  WORD key = 0;
  DWORD offset = 0;
  DDD_CHECK(DddReadByte(model, &which));
  DDD_CHECK(DddReadWord(model, &key));
  DDD_CHECK(DddReadDword(model, &offset));
  DddStream* stream = ddd::SelectStream(model, partner, which);
  if (!stream) {
    return DDD_ERROR;  // a record in a partner file that is not open
  }
  if (offset > stream->imageSize) {
    return DDD_ERROR;
  }
  DDD_CHECK(DddSeek(stream, 0, static_cast<LONG>(offset)));
  if (selector) {
    *selector = which;
  }
  if (selected) {
    *selected = stream;
  }
  return DDD_OK;
}

// The place of the first of `count` index entries whose key is `key`
// (count when none has it); the keys are compared in place. Every setting's
// default and check finds its feature here, so this walk is the reader's
// innermost loop: a fuzz build leaves it out of its comparison tracing,
// which cost several times the walk itself.
DDD_NOT_TRACED DWORD FindKeyEntry(const BYTE* entries, DWORD count, WORD key) {
  DWORD i = 0;
  for (; i < count; ++i) {
    const BYTE* entry = entries + i * DDD_INDEX_ENTRY_SIZE;
    if (static_cast<WORD>(entry[1] | entry[2] << 8) == key) break;
  }
  return i;
}

}  // namespace

const WORD* DddDirectoryKinds() {
  return kDirectoryKinds;
}

WORD DddSeekKindIndex(DddStream* stream, WORD kind) {
  if (!ddd::IsOpen(stream)) {
    return DDD_ERROR;
  }
  int place = DirectoryPlace(kind);
  if (place < 0) {
    return DDD_NOT_FOUND;
  }
  DDD_CHECK(DddSeek(stream, 0, DDD_TABLES_OFFSET));
  DWORD length = 0;
  DDD_CHECK(DddReadDword(stream, &length));
  ULONGLONG entry = static_cast<ULONGLONG>(DDD_TABLES_OFFSET) + 4 + length + DDD_DIRECTORY_SKIP +
                    static_cast<ULONGLONG>(DDD_DIRECTORY_ENTRY_SIZE) * place + 3;
  if (entry + 4 > stream->imageSize) {
    return DDD_ERROR;
  }
  DDD_CHECK(DddSeek(stream, 0, static_cast<LONG>(entry)));
  DWORD offset = 0;
  DDD_CHECK(DddReadDword(stream, &offset));
  if (static_cast<ULONGLONG>(offset) + 4 + 2 > stream->imageSize) {
    return DDD_ERROR;
  }
  return DddSeek(stream, 0, static_cast<LONG>(offset + 4));
}

WORD DddCountEntries(DddStream* stream, WORD kind) {
  WORD count = 0;
  if (ReadIndexCount(stream, kind, &count) != DDD_OK) {
    return 0;
  }
  return count;
}

WORD DddLocateRecord(BOOL byKey, DddStream* model, DddStream* partner, WORD kind, WORD keyOrNumber,
                     WORD* selector, DddStream** selected) {
  WORD count = 0;
  DDD_CHECK(ReadIndexCount(model, kind, &count));
  if (byKey) {
    if (count == 0) {
      return DDD_NOT_FOUND;
    }
    // The entries lie inside the image (ReadIndexCount checked them).
    DWORD i = FindKeyEntry(model->image + model->position, count, keyOrNumber);
    model->position += i * DDD_INDEX_ENTRY_SIZE;
    return i < count ? FollowEntry(model, partner, selector, selected) : DDD_NOT_FOUND;
  }
  if (keyOrNumber == 0) {
    return DDD_ERROR;
  }
  if (keyOrNumber > count) {
    return DDD_NOT_FOUND;
  }
  DDD_CHECK(ddd::Skip(model, static_cast<DWORD>(keyOrNumber - 1) * DDD_INDEX_ENTRY_SIZE));
  return FollowEntry(model, partner, selector, selected);
}

WORD DddLocateOption(DddStream* model, DddStream* partner, WORD featureKind, WORD featureKey, WORD c,
                     WORD* selector, DddStream** selected) {
  if (featureKind != DDD_KIND_FEATURE_OPTION && featureKind != DDD_KIND_FEATURE) {
    return DDD_ERROR;
  }
  DddStream* stream = nullptr;
  WORD which = 0;
  DDD_CHECK(DddLocateRecord(TRUE, model, partner, featureKind, featureKey, &which, &stream));
  if (c == 0) {
    if (selector) {
      *selector = which;
    }
    if (selected) {
      *selected = stream;
    }
    return DDD_OK;
  }
  // The feature body up to its option keys: uint32, key, name, list kind,
  // default number, paper-limit key, the array's byte length, its count.
  DDD_CHECK(ddd::SkipHeadAndName(stream));
  DDD_CHECK(ddd::Skip(stream, 1 + 2 + 2 + 4));
  WORD optionCount = 0;
  DDD_CHECK(DddReadWord(stream, &optionCount));
  if (c > optionCount) {
    return DDD_NOT_FOUND;
  }
  DDD_CHECK(ddd::Skip(stream, static_cast<DWORD>(c - 1) * 2));
  WORD optionKey = 0;
  DDD_CHECK(DddReadWord(stream, &optionKey));
  WORD optionKind = featureKind == DDD_KIND_FEATURE_OPTION ? DDD_KIND_OPTION_OPTION : DDD_KIND_OPTION;
  return DddLocateRecord(FALSE, model, partner, optionKind, optionKey, selector, selected);
}
