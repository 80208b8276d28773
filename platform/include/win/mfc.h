// The classes of the Microsoft Foundation Classes that the package uses:
// the application object of a regular library (CWinApp, whose
// InitInstance and ExitInstance run when the library is loaded and
// unloaded) and of a program (AfxWinMain), strings (CStringA, CStringW,
// CString), the array collection (CArray), critical sections
// (CCriticalSection, CSingleLock), worker threads (AfxBeginThread,
// CWinThread), message boxes from the module's own strings (AfxMessageBox),
// Windows Sockets start-up (AfxSocketInit), and the window classes: CWnd
// with message maps (win/mfc-wnd.h), dialogs, property sheets and pages
// (win/mfc-dialog.h) and the control wrappers (win/mfc-controls.h).
//
// The classes live in the static library `mfc`, which every library or
// program that uses them links, as MFC is linked statically: each module has
// its own application object and module state. A regular library (one with a
// CWinApp object) also links `mfc_dll`, which gives it the DllMain entry
// point that runs the application object; it does not define DllMain itself.
// A program links `mfc_exe`, which gives it main() (calling wWinMain and
// AfxWinMain); it defines one CWinApp object and no main() of its own.
// See docs/mfc.md.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "windows.h"

class CWinApp;
class CWnd;

// ---- module state ----------------------------------------------------------
CWinApp* AfxGetApp();
// The module (library or program) whose code calls it.
HINSTANCE AfxGetInstanceHandle();
// Where the module's strings come from: its own resources.
HINSTANCE AfxGetResourceHandle();
// The application object's name: as given to CWinApp, else the module's
// file name without directory and extension.
LPCTSTR AfxGetAppName();

namespace kemaro::mfc::detail {

// The code-page and case work of the string class, one overload per width.
size_t length(const char* text);
size_t length(const WCHAR* text);
// The length of the character at `text` in units (2 for a double-byte
// character of the ANSI code page, else 1).
size_t char_units(const char* text);
size_t char_units(const WCHAR* text);
void make_upper(std::string& text);
void make_upper(std::u16string& text);
void make_lower(std::string& text);
void make_lower(std::u16string& text);
int compare_no_case(const char* a, const char* b);
int compare_no_case(const WCHAR* a, const WCHAR* b);
bool is_space(char c);
bool is_space(WCHAR c);
void convert(const char* from, std::u16string& to);
void convert(const WCHAR* from, std::string& to);
void format(std::string& out, const char* format, va_list args);
void format(std::u16string& out, const WCHAR* format, va_list args);
bool load_string(HINSTANCE module, UINT id, std::string& out);
bool load_string(HINSTANCE module, UINT id, std::u16string& out);

}  // namespace kemaro::mfc::detail

// ---- CObject ---------------------------------------------------------------
class CObject {
 public:
  virtual ~CObject() = default;

 protected:
  CObject() = default;
};

// ---- strings ---------------------------------------------------------------
// A counted string of one width. Positions and counts are in units of the
// width (bytes of CStringA, UTF-16 units of CStringW); Find, ReverseFind and
// the Trim functions step over double-byte characters of the ANSI code page
// whole, so a trail byte is never taken for a character.
template <typename CharT>
class CStringT {
 public:
  using XCHAR = CharT;
  using PCXSTR = const CharT*;
  using YCHAR = std::conditional_t<std::is_same_v<CharT, char>, WCHAR, char>;

  CStringT() = default;
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  CStringT(PCXSTR text) : text_(text ? text : empty()) {}
  CStringT(PCXSTR text, int length) : text_(text ? std::basic_string<CharT>(text, length > 0 ? length : 0) : empty()) {}
  CStringT(const YCHAR* text) {
    if (text) kemaro::mfc::detail::convert(text, text_);
  }
  CStringT(CharT ch, int repeat = 1) : text_(repeat > 0 ? repeat : 0, ch) {}
  explicit CStringT(const std::basic_string<CharT>& text) : text_(text) {}

  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;
  CStringT& operator=(PCXSTR text) {
    text_ = text ? text : empty();
    return *this;
  }
  CStringT& operator=(CharT ch) {
    text_.assign(1, ch);
    return *this;
  }

  int GetLength() const { return static_cast<int>(std::char_traits<CharT>::length(text_.c_str())); }
  bool IsEmpty() const { return GetLength() == 0; }
  void Empty() { text_.clear(); }
  PCXSTR GetString() const { return text_.c_str(); }
  operator PCXSTR() const { return text_.c_str(); }

  CharT GetAt(int index) const { return text_.at(checked(index)); }
  CharT operator[](int index) const { return GetAt(index); }
  void SetAt(int index, CharT ch) { text_.at(checked(index)) = ch; }

  CStringT& operator+=(const CStringT& more) {
    text_ += more.GetString();
    return *this;
  }
  CStringT& operator+=(PCXSTR more) {
    if (more) text_ += more;
    return *this;
  }
  CStringT& operator+=(CharT ch) {
    text_ += ch;
    return *this;
  }
  friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a) += b; }
  friend CStringT operator+(const CStringT& a, PCXSTR b) { return CStringT(a) += b; }
  friend CStringT operator+(PCXSTR a, const CStringT& b) { return CStringT(a) += b; }
  friend CStringT operator+(const CStringT& a, CharT b) { return CStringT(a) += b; }

  int Compare(PCXSTR other) const {
    int c = std::char_traits<CharT>::compare(
        GetString(), other ? other : empty(),
        std::min<size_t>(GetLength(), (other ? kemaro::mfc::detail::length(other) : 0)) + 1);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  int CompareNoCase(PCXSTR other) const {
    return kemaro::mfc::detail::compare_no_case(GetString(), other ? other : empty());
  }
  friend bool operator==(const CStringT& a, const CStringT& b) { return a.Compare(b) == 0; }
  friend bool operator==(const CStringT& a, PCXSTR b) { return a.Compare(b) == 0; }
  friend bool operator!=(const CStringT& a, const CStringT& b) { return a.Compare(b) != 0; }
  friend bool operator!=(const CStringT& a, PCXSTR b) { return a.Compare(b) != 0; }
  friend bool operator<(const CStringT& a, const CStringT& b) { return a.Compare(b) < 0; }

  // The first `ch` at or after `start`, or -1.
  int Find(CharT ch, int start = 0) const {
    const CharT* text = GetString();
    int length = GetLength();
    for (int i = 0; i < length; i += static_cast<int>(kemaro::mfc::detail::char_units(text + i)))
      if (i >= start && text[i] == ch) return i;
    return -1;
  }
  // The first `sub` that starts on a character at or after `start`, or -1.
  int Find(PCXSTR sub, int start = 0) const {
    if (!sub) return -1;
    const CharT* text = GetString();
    int length = GetLength();
    size_t sub_length = kemaro::mfc::detail::length(sub);
    for (int i = 0; i <= length; i += i < length ? static_cast<int>(kemaro::mfc::detail::char_units(text + i)) : 1)
      if (i >= start && static_cast<size_t>(length - i) >= sub_length &&
          std::char_traits<CharT>::compare(text + i, sub, sub_length) == 0)
        return i;
    return -1;
  }
  int ReverseFind(CharT ch) const {
    const CharT* text = GetString();
    int length = GetLength(), found = -1;
    for (int i = 0; i < length; i += static_cast<int>(kemaro::mfc::detail::char_units(text + i)))
      if (text[i] == ch) found = i;
    return found;
  }

  CStringT Left(int count) const { return Mid(0, count); }
  CStringT Right(int count) const {
    int length = GetLength();
    if (count < 0) count = 0;
    if (count > length) count = length;
    return Mid(length - count, count);
  }
  CStringT Mid(int first) const { return Mid(first, GetLength()); }
  CStringT Mid(int first, int count) const {
    int length = GetLength();
    if (first < 0) first = 0;
    if (first > length) first = length;
    if (count < 0) count = 0;
    if (count > length - first) count = length - first;
    return CStringT(std::basic_string<CharT>(GetString() + first, count));
  }

  CStringT& MakeUpper() {
    kemaro::mfc::detail::make_upper(text_);
    return *this;
  }
  CStringT& MakeLower() {
    kemaro::mfc::detail::make_lower(text_);
    return *this;
  }

  CStringT& TrimRight() {
    return trim_right([](CharT c) { return kemaro::mfc::detail::is_space(c); });
  }
  CStringT& TrimRight(CharT target) {
    return trim_right([target](CharT c) { return c == target; });
  }
  CStringT& TrimLeft() {
    return trim_left([](CharT c) { return kemaro::mfc::detail::is_space(c); });
  }
  CStringT& TrimLeft(CharT target) {
    return trim_left([target](CharT c) { return c == target; });
  }
  CStringT& Trim() { return TrimRight().TrimLeft(); }

  // printf-style, with the Windows run-time's rules (%lu is 32 bits).
  void Format(PCXSTR format, ...) {
    va_list args;
    va_start(args, format);
    kemaro::mfc::detail::format(text_, format, args);
    va_end(args);
  }

  // Room for at least `min_length` units; ReleaseBuffer takes the text up to
  // its terminator (or `new_length` units) back.
  CharT* GetBuffer(int min_length = 0) {
    size_t length = GetLength();
    text_.resize(std::max<size_t>(length, min_length > 0 ? min_length : 0));
    return text_.data();
  }
  CharT* GetBufferSetLength(int length) {
    text_.resize(length > 0 ? length : 0);
    return text_.data();
  }
  void ReleaseBuffer(int new_length = -1) {
    size_t length = new_length < 0 ? std::char_traits<CharT>::length(text_.c_str()) : new_length;
    text_.resize(std::min(length, text_.size()));
  }

  // The module's string `id`; false (and the string unchanged) when there is
  // none.
  BOOL LoadString(UINT id) {
    std::basic_string<CharT> loaded;
    if (!kemaro::mfc::detail::load_string(AfxGetResourceHandle(), id, loaded)) return FALSE;
    text_ = std::move(loaded);
    return TRUE;
  }

 private:
  static PCXSTR empty() {
    static const CharT nothing[1] = {};
    return nothing;
  }
  size_t checked(int index) const {
    if (index < 0 || index >= GetLength()) throw std::out_of_range("CStringT index");
    return static_cast<size_t>(index);
  }
  template <typename Test>
  CStringT& trim_right(Test test) {
    const CharT* text = GetString();
    int length = GetLength(), keep = 0;
    for (int i = 0; i < length;) {
      int units = static_cast<int>(kemaro::mfc::detail::char_units(text + i));
      if (!(units == 1 && test(text[i]))) keep = i + units;
      i += units;
    }
    text_.resize(keep);
    return *this;
  }
  template <typename Test>
  CStringT& trim_left(Test test) {
    size_t skip = 0;
    while (skip < text_.size() && test(text_[skip])) ++skip;
    text_.erase(0, skip);
    return *this;
  }

  std::basic_string<CharT> text_;
};

typedef CStringT<char> CStringA;
typedef CStringT<WCHAR> CStringW;
typedef CStringW CString;

// ---- collections -------------------------------------------------------------
// An array of elements; an index outside it throws std::out_of_range, as
// MFC throws its invalid-argument exception.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  INT_PTR GetSize() const { return static_cast<INT_PTR>(items_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return items_.empty(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  void SetSize(INT_PTR size, INT_PTR grow_by = -1) {
    if (size < 0) throw std::out_of_range("CArray size");
    items_.resize(static_cast<size_t>(size));
  }
  void RemoveAll() { items_.clear(); }

  const TYPE& GetAt(INT_PTR index) const { return items_.at(checked(index)); }
  TYPE& GetAt(INT_PTR index) { return items_.at(checked(index)); }
  void SetAt(INT_PTR index, ARG_TYPE element) { items_.at(checked(index)) = element; }
  TYPE& ElementAt(INT_PTR index) { return GetAt(index); }
  const TYPE& operator[](INT_PTR index) const { return GetAt(index); }
  TYPE& operator[](INT_PTR index) { return GetAt(index); }
  const TYPE* GetData() const { return items_.data(); }
  TYPE* GetData() { return items_.data(); }

  INT_PTR Add(ARG_TYPE element) {
    items_.push_back(element);
    return GetUpperBound();
  }
  INT_PTR Append(const CArray& more) {
    INT_PTR first = GetSize();
    items_.insert(items_.end(), more.items_.begin(), more.items_.end());
    return first;
  }
  void Copy(const CArray& other) { items_ = other.items_; }
  void InsertAt(INT_PTR index, ARG_TYPE element, INT_PTR count = 1) {
    if (index < 0 || count < 0) throw std::out_of_range("CArray index");
    if (static_cast<size_t>(index) > items_.size()) items_.resize(static_cast<size_t>(index));
    items_.insert(items_.begin() + index, static_cast<size_t>(count), element);
  }
  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    if (index < 0 || count < 0 || index + count > GetSize()) throw std::out_of_range("CArray index");
    items_.erase(items_.begin() + index, items_.begin() + index + count);
  }

 private:
  size_t checked(INT_PTR index) const {
    if (index < 0 || index >= GetSize()) throw std::out_of_range("CArray index");
    return static_cast<size_t>(index);
  }
  std::vector<TYPE> items_;
};

// ---- synchronisation ---------------------------------------------------------
class CSyncObject : public CObject {
 public:
  virtual BOOL Lock(DWORD timeout = INFINITE) = 0;
  virtual BOOL Unlock() = 0;
};

// A critical section, initialised by the constructor and deleted by the
// destructor. Lock with a time-out other than INFINITE tries until then.
class CCriticalSection : public CSyncObject {
 public:
  CCriticalSection();
  ~CCriticalSection() override;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  BOOL Lock() { return Lock(INFINITE); }
  BOOL Lock(DWORD timeout) override;
  BOOL Unlock() override;
  operator CRITICAL_SECTION*() { return &m_sect; }

  CRITICAL_SECTION m_sect;
};

// Holds a synchronisation object for a scope: what it locked it unlocks in
// its destructor.
class CSingleLock {
 public:
  explicit CSingleLock(CSyncObject* object, BOOL initial_lock = FALSE);
  ~CSingleLock();
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

  BOOL Lock(DWORD timeout = INFINITE);
  BOOL Unlock();
  BOOL IsLocked() const { return m_bAcquired; }

 private:
  CSyncObject* m_pObject;
  BOOL m_bAcquired = FALSE;
};

// ---- threads -------------------------------------------------------------------
typedef UINT (*AFX_THREADPROC)(LPVOID);

// A worker thread. With m_bAutoDelete (the default) the object deletes
// itself, closing m_hThread, when the thread procedure returns, so a caller
// that wants to wait for the thread duplicates m_hThread first. The thread
// holds one use of the module whose code started it until it has ended, so
// FreeLibrary of that module never unmaps code a thread still runs.
class CWinThread : public CObject {
 public:
  CWinThread();
  CWinThread(AFX_THREADPROC proc, LPVOID parameter);
  ~CWinThread() override;
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  BOOL CreateThread(DWORD create_flags = 0, UINT stack_size = 0, LPSECURITY_ATTRIBUTES security = nullptr);
  DWORD ResumeThread();
  DWORD SuspendThread();
  int GetThreadPriority();
  BOOL SetThreadPriority(int priority);
  operator HANDLE() const { return m_hThread; }

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;
};

// Starts `proc(parameter)` on a new thread with `priority`; CREATE_SUSPENDED
// leaves it suspended. Null when the thread cannot be created.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stack_size = 0, DWORD create_flags = 0, LPSECURITY_ATTRIBUTES security = nullptr);

// ---- application object ----------------------------------------------------------
// One per module. In a regular library its InitInstance runs when the
// library is loaded (FALSE refuses the load; ExitInstance then runs at once)
// and ExitInstance when it is unloaded. In a program AfxWinMain runs it:
// InitInstance, then (when it answered TRUE) Run, the message loop, until
// WM_QUIT; when it answered FALSE the main window is destroyed and
// ExitInstance runs at once. Either way the program ends with
// ExitInstance's answer.
class CWinApp : public CWinThread {
 public:
  explicit CWinApp(LPCTSTR app_name = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance();
  // The WM_QUIT's code when the message loop ended with one, else 0.
  virtual int ExitInstance();
  // The message loop of a program: each message goes through
  // PreTranslateMessage (the windows' objects from the message's window up,
  // then the application's) before it is dispatched. Ends with ExitInstance.
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // Retrieves (waiting when there is none) and dispatches one message of
  // the thread, through PreTranslateMessage; FALSE when it was WM_QUIT.
  virtual BOOL PumpMessage();
  // An icon of the module's resources.
  HICON LoadIcon(UINT nIDResource) const;
  HICON LoadIcon(LPCTSTR lpszResourceName) const;

  LPCTSTR m_pszAppName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPTSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = 0;
  // The program's main window: modal dialogs without a parent are owned by
  // it (a wizard program points it at its sheet).
  CWnd* m_pMainWnd = nullptr;
  MSG m_msgCur{};

 private:
  friend LPCTSTR AfxGetAppName();
  std::u16string name_;
};

// ---- message boxes and sockets -----------------------------------------------------
// A message box with the application's name as caption; the string form
// takes the text from the module's own string table.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT help_id = 0);
int AfxMessageBox(UINT prompt_id, UINT type = MB_OK, UINT help_id = static_cast<UINT>(-1));

// Starts Windows Sockets 1.1 for the module: TRUE only when the start-up
// succeeds and reports exactly version 1.1 (otherwise it is cleaned up
// again). The module's sockets are cleaned up when it is unloaded.
BOOL AfxSocketInit(WSADATA* data = nullptr);

// ---- program start -------------------------------------------------------------------
// Runs the program's application object (see CWinApp) and answers the
// program's exit code; -1 when the program has no application object.
// The application's PumpMessage (or the same without an application object).
BOOL AfxPumpMessage();
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
// The entry point of a program linked with `mfc_exe`, called by its main()
// with the command line after the program name.
int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);
#define _tWinMain wWinMain

// ---- windows, dialogs, property sheets, controls ----------------------------------
#include "win/mfc-wnd.h"
#include "win/mfc-dialog.h"
#include "win/mfc-controls.h"
