// The PJL job header: its bound, and the order of its parts -- UEL, the
// UTF-8 block, the comment lines and the template loop.
#include <climits>
#include <cstdio>
#include <memory>

#include "pjl-internal.h"

namespace {

using pjl::HeaderBuild;
using pjl::TemplateView;

constexpr char16_t kCommentPrefix[] = u"@PJL COMMENT ";
constexpr char16_t kStringCodeSet[] = u"@PJL SET STRINGCODESET=";
constexpr WORD kLastTemplateNumber = 0xFFFF;

// Lets the holder free its record on each early return; a null pointer never reaches the deleter.
struct RecordFree {
  void operator()(DddRecord* record) const { DddFreeRecord(record, -1); }
};
using RecordHolder = std::unique_ptr<DddRecord, RecordFree>;

// Reads template n: 1 with the record, 0 past the last template, or -110.
int ReadTemplate(HeaderBuild& build, WORD n, RecordHolder* holder) {
  DddRecord* record = nullptr;
  const WORD status = DddReadRecord(FALSE, build.model, build.partner, DDD_KIND_TEMPLATE, n, &record);
  // The holder takes the pointer before the status is looked at, so a record handed back along
  // with an error status is freed as well.
  holder->reset(record);
  if (status == DDD_NOT_FOUND) return 0;
  // The kind must be checked here because AsTemplate casts without a check of its own; call it
  // only after ReadTemplate returned 1.
  if (status != DDD_OK || !record || record->kind != DDD_KIND_TEMPLATE) return PJL_ERROR_TEMPLATE_READ;
  return 1;
}

const DddTemplateRecord* AsTemplate(const RecordHolder& holder) {
  return static_cast<const DddTemplateRecord*>(holder.get());
}

// In UTF-8 mode the job-mode line comes first: the first applying template
// whose command text is "@PJL JOB MODE=".
int WriteJobModeBlock(HeaderBuild& build) {
  for (WORD n = 1;; ++n) {
    RecordHolder holder;
    const int read = ReadTemplate(build, n, &holder);
    if (read < 0) return read;
    // Running out of templates is an error here, whereas WriteTemplates takes it as the normal
    // end: a UTF-8 header needs its job-mode line.
    if (read == 0) return PJL_ERROR_JOB_DATA;
    const TemplateView view = pjl::ViewTemplate(AsTemplate(holder));
    if (pjl::IsTemplateSuppressed(build, view)) continue;
    const int applies = pjl::EvaluateTemplateConditions(build, view);
    if (applies < 0) return applies;
    if (applies > 0 && view.hasText && view.text == pjl::kJobModeCommand) {
      const int line = pjl::WriteTemplateLine(build, view);
      if (line < 0) return line;
      const int end = build.AppendLineEnd();
      return end < 0 ? end : line + end;
    }
    if (n == kLastTemplateNumber) return PJL_ERROR_JOB_DATA;
  }
}

// Gives the bytes of the whole line, its end included, or the first negative code; what was
// appended before a failure stays in the writer.
int WriteCommentLine(HeaderBuild& build, const char16_t* keyword, const std::u16string& value) {
  const int prefix = PjlAppendText(&build.out, kCommentPrefix);
  if (prefix < 0) return prefix;
  const int pair = PjlAppendPair(&build.out, keyword, value.c_str());
  if (pair < 0) return pair;
  const int end = build.AppendLineEnd();
  return end < 0 ? end : prefix + pair + end;
}

// "@PJL COMMENT DATE=", "TIME=" and "DNAME=", the local time read for each
// of the first two.
int WritePjlCommentDateTime(HeaderBuild& build) {
  char text[32];
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The fields are WORDs, so even three five-digit values with two separators and the zero take 18
  // bytes of the 32.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", now.wMonth, now.wDay, now.wYear);
  const int date = WriteCommentLine(build, u"DATE=", pjl::Widen(text));
  if (date < 0) return date;
  GetLocalTime(&now);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
  const int time = WriteCommentLine(build, u"TIME=", pjl::Widen(text));
  if (time < 0) return time;

  // The document name: cleaned, and cut at a character boundary to the room
  // the header bound leaves it.
  std::u16string name = build.context->documentName ? build.context->documentName : u"";
  // Cleaning works in place on the local copy, so the caller's document name stays as it was.
  PjlCleanText(name.data(), FALSE);
  int total = date + time;
  // WriteCommentLine has no limit on its value, so this line is put together by hand, with only
  // the name subject to the cut. A null or empty name still gives a DNAME line.
  for (const char16_t* piece : {kCommentPrefix, u"DNAME="}) {
    const int written = PjlAppendText(&build.out, piece);
    if (written < 0) return written;
    total += written;
  }
  const int value = pjl::AppendCutText(&build.out, name.c_str(), PJL_DOCUMENT_NAME_BYTES);
  if (value < 0) return value;
  const int end = build.AppendLineEnd();
  return end < 0 ? end : total + value + end;
}

// Walks the templates in number order from 1 and returns the bytes written. Each template passes
// suppression first and its conditions second; the second step also records the key that later
// templates are compared with, so the order of the records matters.
int WriteTemplates(HeaderBuild& build) {
  int total = 0;
  for (WORD n = 1;; ++n) {
    RecordHolder holder;
    const int read = ReadTemplate(build, n, &holder);
    if (read < 0) return read;
    if (read == 0) break;
    const TemplateView view = pjl::ViewTemplate(AsTemplate(holder));
    if (!pjl::IsTemplateSuppressed(build, view)) {
      const int applies = pjl::EvaluateTemplateConditions(build, view);
      if (applies < 0) return applies;
      if (applies > 0) {
        // A text starting with '%' is not printed but marks where the special attributes go. The
        // booklet and TJCL writers add their own line ends, so none is added here.
        if (view.hasText && !view.text.empty() && view.text[0] == u'%') {
          const int written = pjl::WriteSpecialTemplate(build);
          if (written < 0) return written;
          total += written;
        } else {
          const int line = pjl::WriteTemplateLine(build, view);
          if (line < 0) return line;
          // Freed by hand so that a failed free is reported, which the deleter cannot do.
          // release() comes first to prevent a second free; view.record dangles from here on, so
          // only the byte count is used below.
          if (!DddFreeRecord(holder.release(), -1)) return PJL_ERROR_TEMPLATE_READ;
          total += line;
          // A template that wrote nothing gets no line end, which keeps blank lines out of the
          // header.
          if (line > 0) {
            const int end = build.AppendLineEnd();
            if (end < 0) return end;
            total += end;
          }
        }
      }
    }
    // n is a WORD: after 65535 the increment would wrap to 0 and the walk would start over.
    if (n == kLastTemplateNumber) break;
  }
  return total;
}

}  // namespace

// Adds up an upper bound from the model alone, without building anything. With no capability set
// and a job control kind other than 2, it is the budget plus PJL_UEL_BYTES plus 1027 (84 + 47 +
// 178 + 718); the quoted form raises 1027 to 1066. A part that can write more than its share needs
// its term raised here.
int PjlHeaderLength(DddStream* model, DddStream* partner) {
  if (!model) return PJL_ERROR_BOUND;
  // The cast makes a stored value with the top bit set negative, so the next check refuses it
  // along with zero.
  const LONG budget = static_cast<LONG>(DddReadItemValue(model, DDD_TABLE_PJL_BUDGET, 4, 0));
  if (budget <= 0) return PJL_ERROR_BOUND;
  CapabilityFlags flags{};
  ModelGetCapabilityFlags(model, &flags);
  auto has = [&](DWORD capability) { return TestCapabilityFlag(&flags, capability) != 0; };
  const bool q = has(pjl::kCapQuotedAttr);

  LONGLONG bound = budget;
  bound += PJL_UEL_BYTES + (q ? 20 : 0) + 84;
  if (has(pjl::kCapBookletAttr)) bound += q ? 41 : 23;
  if (has(pjl::kCapNupAttr)) bound += q ? 37 : 18;
  if (has(pjl::kCapHostAddressAttr)) bound += q ? 47 : 28;
  if (has(pjl::kCapHostNameAttr)) bound += q ? 66 : 47;
  bound += (q ? 66 : 47) + 178;
  if (ModelJobControlKind(model) == 2) {
    const DWORD lines = DddReadItemValue(model, DDD_TABLE_PJL_VALUE1, 2, 0);
    const DWORD lineBytes = DddReadItemValue(model, DDD_TABLE_PJL_VALUE2, 2, 0);
    if (lines == 0 || lineBytes == 0) return PJL_ERROR_BOUND;
    // Widened before the multiplication, so the product is not cut to 32 bits.
    bound += static_cast<LONGLONG>(lines) * lineBytes + (q ? 40 : 21);
  }
  bound += 3 * 13 + 6 + 5 + 5 + 663;
  // The caller adds one byte for the terminating zero.
  if (bound >= INT_MAX) return PJL_ERROR_BOUND;
  return static_cast<int>(bound);
}

int BuildPjlHeader(DddStream* model, DddStream* partner, JobHeaderContext* context, BYTE* buffer,
                   DWORD capacity) {
  if (!buffer || !context || !model) return PJL_ERROR_NULL_BUFFER;
  // WriteBookletAttr sets the offset only when it leaves a placeholder, so a value from an earlier
  // job must not survive. The UEL comes first in the buffer, so 0 cannot be a real placeholder's
  // place.
  context->bookletOffset = 0;

  HeaderBuild build;
  build.model = model;
  build.partner = partner;
  build.context = context;
  ModelGetCapabilityFlags(model, &build.capabilities);
  PjlWriterInit(&build.out, buffer, capacity, PjlModelUsesUtf8(model));
  build.jobControlKind = ModelJobControlKind(model);
  // The binding keeps its own copies of these pointers, and the job-owner library is later looked
  // up through its model.
  build.tjcl.context = context;
  build.tjcl.model = model;
  build.tjcl.partner = partner;
  build.tjcl.capabilities = build.capabilities.words[0];
  // Reads a setting through the build, so model, partner and context must be in place by now.
  if (pjl::NumberOr(build, 336, 0) == 1) build.keys.flags |= 0x01;
  // Every AppendLineEnd call writes this text, so it is fetched before the first line.
  if (const int end = PjlLineEnd(build.lineEnd, 2); end < 0) return end;

  if (const int uel = PjlWriteUel(&build.out); uel < 0) return uel;
  if (PjlUsesUtf8(&build.out)) {
    if (const int mode = WriteJobModeBlock(build); mode < 0) return mode;
    if (const int set = PjlAppendPair(&build.out, kStringCodeSet, u"UTF8"); set < 0) return set;
    if (const int end = build.AppendLineEnd(); end < 0) return end;
  }
  if (const int comments = WritePjlCommentDateTime(build); comments < 0) return comments;
  if (const int templates = WriteTemplates(build); templates < 0) return templates;
  // The job-owner library is freed with the build.
  return static_cast<int>(build.out.length);
}
