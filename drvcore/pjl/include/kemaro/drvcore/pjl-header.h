// The PJL job header that begins every print job of the driver, and the PJL
// text primitives that the rendering library's trailer uses as well.
//
// A header is: the universal exit language, in UTF-8 mode the job-mode line
// and "@PJL SET STRINGCODESET=UTF8", three comment lines (date, time,
// document name), then one line for each command template of the model
// (record kind 15 of the model database) whose conditions hold for the
// job's settings; a special template (command text beginning with "%")
// stands for the booklet attribute, the TJCL job attributes of the job-owner
// library jobstamp32 and the fax destination lines.
//
// Every byte goes through a PjlWriter: a buffer with its capacity, the bytes
// written so far and the text mode of this header. Each append checks that
// the piece and a terminating zero fit; a piece that does not fit is not
// written at all and the append fails with PJL_ERROR_NO_ROOM. The text mode
// belongs to the writer, so two headers never share it.
//
// Texts that come from outside the driver (the document name, setting texts,
// owner texts, fax texts, the model's template texts) have their control
// characters (CR, LF, ESC and every other code below 0x20, 0x7F and
// 0x80-0x9F) replaced by spaces before they are written, and a double quote
// inside a quoted value becomes an apostrophe: nothing a user or a model
// file types can end a PJL line or start a command.
#pragma once

#include <windows.h>

#include <kemaro/drvcore/ddd-file.h>

// Results: a byte count (0 or more) or one of these codes.
#define PJL_ERROR_TEMPLATE_READ (-110)     // a template could not be read, or its record freed
#define PJL_ERROR_NO_COMMAND_TEXT (-120)   // template without command text
#define PJL_ERROR_NO_SECOND_TEXT (-130)    // template without setting id and without second text
#define PJL_ERROR_BOUND (-140)             // table 2 missing or not positive; table 24 or 25 zero
#define PJL_ERROR_COMPARE_KIND (-160)      // unknown comparison kind
#define PJL_ERROR_VALUE_TYPE (-170)        // unknown value type
#define PJL_ERROR_TEXT_COMPARE (-175)      // kind other than 1 or 2 for types 1 and 6
#define PJL_ERROR_SETTING_READ (-210)      // a setting could not be read
#define PJL_ERROR_SETTING_TYPE (-220)      // a setting's reported type cannot be written
#define PJL_ERROR_VALUE_SIZE (-230)        // a value's size does not match its type
#define PJL_ERROR_NULL_BUFFER (-310)       // null output buffer or writer
#define PJL_ERROR_NEGATIVE_LENGTH (-320)   // negative length
#define PJL_ERROR_NO_ROOM (-330)           // the piece does not fit the rest of the buffer
#define PJL_ERROR_NO_MEMORY (-340)         // a text conversion buffer could not be allocated
#define PJL_ERROR_UNKNOWN_SETTING (-410)   // unknown setting id
#define PJL_ERROR_CONDITION_TYPE (-420)    // condition type differs from the setting's type
#define PJL_ERROR_ATTRIBUTE_NAME (-440)    // quoted JOBATTR template whose second text has no "="
#define PJL_ERROR_JOB_OWNER (-510)         // jobstamp32 or an export missing, or the export failed
#define PJL_ERROR_JOB_DATA (-610)          // missing job mode template, paper name, form, fax data...
#define PJL_ERROR_SETTING_335 (-620)       // template 1831 with setting 335 other than 0 or 1

// Text modes.
#define PJL_TEXT_ANSI 0
#define PJL_TEXT_UTF8 1

// The bytes of the UEL (ESC "%-12345X").
#define PJL_UEL_BYTES 9
// The document name of "DNAME=" is cut, at a character boundary, to this
// many bytes in the header's encoding; the header bound leaves room for it.
#define PJL_DOCUMENT_NAME_BYTES 642
// Quoted keywords and template keys: at most 127 UTF-16 characters.
#define PJL_KEYWORD_CHARS 128
// The bytes of the owner text of a JobHeaderContext.
#define PJL_OWNER_TEXT_BYTES 180

// Where PJL text is written: `capacity` bytes at `buffer`, of which `length`
// are written and followed by a zero byte (so at most capacity - 1 bytes of
// text).
struct PjlWriter {
  BYTE* buffer;
  DWORD capacity;
  DWORD length;
  BOOL utf8;  // the text mode of this writer: PJL_TEXT_UTF8 or PJL_TEXT_ANSI
};

// Selected fax destinations: indexes first..last (inclusive, 0-based) of the
// DFAX001 record at `record`.
struct FaxDestinationRange {
  WORD first;
  WORD last;
  const BYTE* record;
};

// The caller's description of the job for one header.
struct JobHeaderContext {
  PDEVMODEW settings;        // driver DEVMODE followed by the settings extension; 329 may be cleared
  LPVOID printerData;        // the printer data block
  DWORD ownerTextOn;         // 1: templates of setting 8201 write ownerText
  CHAR ownerText[PJL_OWNER_TEXT_BYTES];  // ANSI, zero-terminated (read no further than its 180 bytes)
  LPCWSTR documentName;      // "DNAME=" and the document-name attribute
  LONG tjclOn;               // nonzero: special templates write the TJCL job attributes
  const FaxDestinationRange* faxRange;  // or null
  HANDLE printer;            // for the size of a user-defined spooler form
  WORD bookletSheets;        // 0: write a placeholder for the booklet attribute
  DWORD bookletOffset;       // out: offset of the placeholder, 0 when none was written
};

// ---- the writer ----------------------------------------------------------------

// Starts a writer over `capacity` bytes (the first byte is zeroed when there
// is one).
void PjlWriterInit(PjlWriter* writer, BYTE* buffer, DWORD capacity, BOOL utf8);

// The writer's text mode: set it, ask it (1 UTF-8, 0 ANSI; 0 for null).
void SetPjlUtf8Mode(PjlWriter* writer, BOOL mode);
BOOL PjlUsesUtf8(const PjlWriter* writer);

// The text mode a header for this model uses: UTF-8 when the Windows version
// can be read and is not Windows 95 and the model has capability bit 39,
// else ANSI. The rendering library writes its trailer in this mode.
BOOL PjlModelUsesUtf8(DddStream* model);

// ---- primitives ------------------------------------------------------------------

// Writes ESC "%-12345X": 9, or -310 (null writer or buffer), -330.
int PjlWriteUel(PjlWriter* writer);

// Copies the line terminator, a single "\n", with its zero into `buffer` of
// `chars` UTF-16 units: 1, or -310 (null), -330 (fewer than 2 units).
int PjlLineEnd(LPWSTR buffer, DWORD chars);

// Writes `text` converted to the writer's mode (UTF-8, or the ANSI code
// page): the bytes written, or -310, -330, -340. Nothing is cleaned here:
// the line end and the driver's own texts go through it too.
int PjlAppendText(PjlWriter* writer, LPCWSTR text);

// Writes an ANSI text: in UTF-8 mode converted ANSI -> UTF-16 -> UTF-8,
// else copied. The bytes written, or -310, -330, -340.
int PjlAppendAnsiText(PjlWriter* writer, LPCSTR text);

// PjlAppendText of the keyword, then of the value: the sum, or the first
// negative code (the keyword stays written then).
int PjlAppendPair(PjlWriter* writer, LPCWSTR keyword, LPCWSTR value);

// Replaces, in place, the control characters of an outside text by spaces
// and, when `quoted`, double quotes by apostrophes. Null is allowed.
void PjlCleanText(LPWSTR text, BOOL quoted);

// ---- the header ------------------------------------------------------------------

// Upper bound of the header in bytes for this model, or -140. The caller
// gives BuildPjlHeader a buffer of at least this many bytes plus one for the
// terminating zero.
int PjlHeaderLength(DddStream* model, DddStream* partner);

// Builds the header into `buffer` of `capacity` bytes (terminating zero
// included): the bytes written, not counting the zero that follows them, or a
// negative code; then nothing usable is in the buffer. Sets
// `context->bookletOffset`; may clear setting 329 in `context->settings`.
// A header that does not fit its buffer fails with -330; it never writes past
// the buffer.
int BuildPjlHeader(DddStream* model, DddStream* partner, JobHeaderContext* context, BYTE* buffer,
                   DWORD capacity);
