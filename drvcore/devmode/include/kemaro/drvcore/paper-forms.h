// Papers of a DEVMODE against the spooler's forms and the model's papers:
// the spooler's form list, built-in forms, user paper slots, and resolving
// a paper given by size, code or name into the paper fields of the DEVMODE
// (settings 8 code, 9 length, 10 width, 19 form name).
//
// Paper codes and spooler form indexes are the same numbers: form n
// (1-based, EnumFormsW level 1 order) is paper code n; 256 is a size of the
// user's own. Sizes are tenths of a millimetre; spooler form sizes
// (thousandths) are turned into tenths by (size + 50) / 100.
#pragma once

#include <windows.h>

struct ModelHandle;

#define PAPER_CODE_USER_SIZE 256

struct PaperDescription {
  WORD paperCode;
  WORD width;
  WORD length;
  LPWSTR name;  // or null; allocated (GlobalAlloc) where a function hands one out
};

// Results of EnumSpoolerForms.
#define FORMS_OK 1
#define FORMS_FAILED 3
#define FORMS_NO_MEMORY 10

// The printer's forms (level 1) in a new block (GlobalAlloc) the caller
// frees: 1 ok, 3 failure, 10 out of memory.
WORD EnumSpoolerForms(HANDLE printer, FORM_INFO_1W** forms, LPDWORD needed, LPDWORD count);

// 1 when form `index` (1-based) exists and is a built-in form.
BOOL IsBuiltinForm(HANDLE printer, DWORD index);
// The same number.
DWORD PaperCodeToFormIndex(WORD paperCode);

// Results of GetFormNameRecord.
#define FORM_NAME_OK 1
#define FORM_NAME_BEYOND 2
#define FORM_NAME_FAILED 3
#define FORM_NAME_BAD 10

// A copy of form `index`'s name (GlobalAlloc), or null.
LPWSTR GetFormName(HANDLE printer, DWORD index);
WORD GetFormNameRecord(HANDLE printer, DWORD index, LPWSTR* name);

// 1 when an option of setting 8 in the printer's model database has that
// paper code.
BOOL ModelHasPaperCode(HANDLE printer, WORD paperCode);
// A form index the model supports for `index`: 1 with it in *out (the form
// itself when it is built in and the model has its code, else the paper code
// of the model's first paper of the form's name); otherwise a non-zero
// status (10 when the form or the model database cannot be read).
WORD ResolveFormIndex(HANDLE printer, DWORD index, LPDWORD out);

// The user paper slot of a paper code value of a type: 1 with the slot's
// width, length and name setting ids and its default name (`name` holds at
// least 34 characters; may be null).
BOOL FindUserPaperSlot(LPCVOID codeValue, WORD type, PWORD widthId, PWORD lengthId, PWORD nameId, LPWSTR name);
// 1 with the slot's width, length and name (`name`, at least 34 characters,
// receives the name setting's text; `paper->name` points at it).
BOOL ReadUserPaperSize(PDEVMODEW devmode, LPVOID printerData, LPCVOID codeValue, WORD type, PaperDescription* paper,
                       LPWSTR name);

// Resolves a paper given by the fields (DM_PAPERSIZE, DM_PAPERLENGTH,
// DM_PAPERWIDTH, DM_FORMNAME) into a paper of the spooler and the model: 1
// with it (`resolved->name` allocated, freed by the caller), 0 when it
// cannot be resolved.
BOOL ResolvePaperSelection(ModelHandle* model, PDEVMODEW devmode, LPVOID printerData, HANDLE printer,
                           const PaperDescription* paper, PaperDescription* resolved, DWORD fields);

// Reads the paper fields of `source`, resolves them and writes them into
// `target` (into `source` when `target` is null). 1 when resolved and
// written; unresolved with a target: 1 and nothing changes; unresolved
// without one: the paper fields of the printer's default DEVMODE.
BOOL ApplyPaperFields(ModelHandle* model, PDEVMODEW target, PDEVMODEW source, LPVOID printerData, HANDLE printer,
                      DWORD fields);

// Makes the paper fields of a DEVMODE agree with setting 8: 1 when done.
BOOL ValidatePaperSelection(ModelHandle* model, HANDLE printer, PDEVMODEW devmode, LPVOID printerData);
