// The loader against real shared objects built beside this program:
// kmtestmod.so (DllMain logs to $KEMARO_ROOT/kmtestmod.log, carries its own
// resources) and kmrefuse.so (DllInitialize refuses the attach).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <windows.h>

#include "core/utf.h"
#include "kemaro/testing.h"
#include "modules/system-modules.h"
#include "modules/thread-notify.h"

namespace fs = std::filesystem;
using kemaro::testing::bin_dir;
using kemaro::testing::test_root;

namespace {

// A log that was never written reads as an empty string, because the stream fails to open and
// nothing is copied. Tests therefore compare with "" to show that no entry point ran.
std::string read_log(const char* name) {
  std::ifstream in(test_root() / name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The Windows form of a path outside every drive of the data root.
std::u16string linux_drive_path(const fs::path& path) {
  // Normalizing first removes "." and ".." parts, since callers compare the result character by
  // character. The path must be absolute: "/a/b.so" becomes "Z:\a\b.so".
  std::u16string text = u"Z:" + kemaro::platform::to_utf16(path.lexically_normal().string());
  for (auto& c : text)
    if (c == u'/') c = u'\\';
  return text;
}

// Takes a function type such as int() and reverses the cast of system_proc through void (*)(). A
// null from GetProcAddress stays null, so callers check the pointer before they call it.
template <typename Function>
Function* proc_as(HMODULE module, const char* name) {
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

TEST(ModuleLoader, FindsTheDeliverableByItsWindowsName) {
  const std::u16string names[] = {
      u"kmtestmod.dll",
      u"KMTESTMOD.DLL",
      u"KmTestMod",  // no extension: ".dll" is appended, as Windows does
      linux_drive_path(bin_dir() / "KMTESTMOD.dll"),
      kemaro::platform::to_utf16((bin_dir() / "kmtestmod.so").string()),
  };
  // Each spelling is loaded and freed in its own turn, so each one has to find the file by itself
  // and not a module left over from the turn before.
  for (const auto& name : names) {
    SCOPED_TRACE(kemaro::platform::to_utf8(name));
    HMODULE module = LoadLibraryW(name.c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    auto* answer = proc_as<int()>(module, "KmTestAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_TRUE(FreeLibrary(module));
  }
  // The loads and frees balance, so no reference is left; one leaked by any of the spellings would
  // still be found here.
  EXPECT_EQ(GetModuleHandleW(u"kmtestmod"), nullptr);
}

TEST(ModuleLoader, RunsDllMainOnFirstLoadAndLastFree) {
  HMODULE first = LoadLibraryW(u"kmtestmod.dll");
  ASSERT_NE(first, nullptr);
  // "free" is what the library logs for a null reserved argument, on attach as well as on detach.
  // It marks a load or unload by call, as against process exit.
  EXPECT_EQ(read_log("kmtestmod.log"), "attach free\n");
  auto* instance = proc_as<HINSTANCE()>(first, "KmTestInstance");
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance(), first);

  // The second load uses the ANSI call and a bare upper-case name, yet answers the same handle. It
  // raises the count to two without running DllMain again.
  HMODULE second = LoadLibraryA("KMTESTMOD");
  EXPECT_EQ(second, first);
  EXPECT_EQ(GetModuleHandleW(u"KmTestMod.dll"), first);  // no count added
  EXPECT_EQ(read_log("kmtestmod.log"), "attach free\n");

  // The count goes from two to one, so the module stays findable and the log does not change. Only
  // the second free, from one to zero, adds the detach line.
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(read_log("kmtestmod.log"), "attach free\n");
  EXPECT_EQ(GetModuleHandleW(u"kmtestmod.dll"), first);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(read_log("kmtestmod.log"), "attach free\ndetach free\n");
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"kmtestmod.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  // After a full unload the next load starts over with a new attach. The library appends to its
  // log, so the expected text holds all three calls.
  HMODULE again = LoadLibraryW(u"kmtestmod.dll");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(read_log("kmtestmod.log"), "attach free\ndetach free\nattach free\n");
  EXPECT_TRUE(FreeLibrary(again));
}

TEST(ModuleLoader, ProcessExitDetachesWhatIsStillLoaded) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The load happens in a forked child so that the process exit under test is not that of the test
  // program. std::exit runs the exit handlers, which _exit would skip, and status 3 tells a failed
  // load from a good run.
  if (child == 0) {
    bool loaded = LoadLibraryW(u"kmtestmod.dll") != nullptr;
    std::exit(loaded ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal, for instance while detaching, fails here instead of giving an exit
  // status without meaning.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // At process exit the reserved argument is not null, as on Windows.
  EXPECT_EQ(read_log("kmtestmod.log"), "attach free\ndetach exit\n");
}

// The exit code tells what happened: 5 if the library was loaded, 6 if it was not, and 7 if
// FreeLibraryAndExitThread returned to its caller.
DWORD WINAPI unload_and_exit(LPVOID) {
  HMODULE module = LoadLibraryW(u"kmtestmod.dll");
  FreeLibraryAndExitThread(module, module ? 5 : 6);
  return 7;  // never reached
}

TEST(ModuleLoader, FreeLibraryAndExitThreadUnloadsThenEndsTheThread) {
  HANDLE thread = CreateThread(nullptr, 0, unload_and_exit, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // The wait must succeed before the exit code and the log are read, as both are final only once
  // the thread has ended. The limit turns a hang into a failure.
  ASSERT_EQ(WaitForSingleObject(thread, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 5u);
  EXPECT_TRUE(CloseHandle(thread));
  // No thread lines are expected: the thread had started before the library was loaded, and the
  // library is gone by the time the thread ends.
  EXPECT_EQ(read_log("kmtestmod.log"), "attach free\ndetach free\n");
}

TEST(ModuleLoader, EntryPointAnsweringFalseFailsTheLoad) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"KMREFUSE.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  // Windows detaches it again before unloading it.
  EXPECT_EQ(read_log("kmrefuse.log"), "attach\ndetach\n");
  // A refused module must not stay known to the loader, or a later lookup would find a library
  // that never finished its attach.
  EXPECT_EQ(GetModuleHandleW(u"kmrefuse.dll"), nullptr);
}

TEST(ModuleLoader, DontResolveReferencesRunsNoEntryPoint) {
  HMODULE module = LoadLibraryExW(u"kmtestmod.dll", nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  // The log is read after the free, so it shows that both the attach and the matching detach were
  // left out.
  EXPECT_EQ(read_log("kmtestmod.log"), "");
}

TEST(ModuleLoader, ReportsWindowsErrors) {
  // The file has to exist with contents that are no library; a missing one would give
  // ERROR_MOD_NOT_FOUND instead of ERROR_BAD_EXE_FORMAT.
  fs::path text_file = test_root() / "notes.dll";
  std::ofstream(text_file) << "not a library";
  struct Case {
    std::u16string name;
    DWORD flags;
    DWORD error;
  };
  const Case cases[] = {
      {u"nosuchmod.dll", 0, ERROR_MOD_NOT_FOUND},
      {u"c:\\nowhere\\kmtestmod.dll", 0, ERROR_MOD_NOT_FOUND},  // only that directory counts
      {kemaro::platform::to_utf16(text_file.string()), 0, ERROR_BAD_EXE_FORMAT},
      {u"kmtestmod.dll", 0x80000000u, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kemaro::platform::to_utf8(c.name));
    // Clearing the error first makes sure that the code checked below comes from this call and not
    // from the case before.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(c.name.c_str(), nullptr, c.flags), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  // No load returned this handle value, so the call has to recognize it as unknown and fail with
  // an error.
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x1234)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(ModuleExports, FindsOnlyTheLibrarysOwnExports) {
  HMODULE module = LoadLibraryW(u"kmtestmod.dll");
  ASSERT_NE(module, nullptr);
  // LoadLibraryW is reachable from the library (it links libplatform) but
  // is not the library's export; nor are ordinals, which ELF lacks.
  for (LPCSTR name : {static_cast<LPCSTR>("NoSuchExport"), static_cast<LPCSTR>("LoadLibraryW"),
                      static_cast<LPCSTR>(MAKEINTRESOURCEA(1))}) {
    // Every case expects the same code, so without this reset the value left by one name could
    // pass for the next.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  }
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(ModuleLoader, AnAddressFindsTheModuleWhoseCodeHoldsIt) {
  HMODULE module = LoadLibraryW(u"kmtestmod.dll");
  ASSERT_NE(module, nullptr);
  // With the FROM_ADDRESS flag the name parameter carries an address, hence the cast of a function
  // pointer to LPCWSTR.
  auto* inLibrary = reinterpret_cast<LPCWSTR>(GetProcAddress(module, "KmTestAnswer"));
  ASSERT_NE(inLibrary, nullptr);
  // Static storage places this object in the program's image, while the plain local after it lives
  // on the stack, which belongs to no module.
  static const int inProgram = 0;
  const int onHeap = 0;
  struct Case {
    const char* what;
    LPCWSTR address;
    HMODULE expected;  // null: no module holds it
  } cases[] = {
      {"an export of a loaded library", inLibrary, module},
      {"the program's own data", reinterpret_cast<LPCWSTR>(&inProgram), GetModuleHandleW(nullptr)},
      {"a libplatform function", reinterpret_cast<LPCWSTR>(&LoadLibraryW), GetModuleHandleW(u"libplatform.dll")},
      {"the stack", reinterpret_cast<LPCWSTR>(&onHeap), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HMODULE found = nullptr;
    SetLastError(0);
    // UNCHANGED_REFCOUNT keeps the lookups from adding references, so the one FreeLibrary at the
    // end still balances the one load.
    BOOL ok = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 c.address, &found);
    if (c.expected) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(found, c.expected);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
  }
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(ModuleLoader, DataFileGivesResourcesButRunsNothing) {
  HMODULE module = LoadLibraryExW(u"kmtestmod.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(module) & 1, 1u);  // Windows' mark of a data file
  WCHAR text[64];
  EXPECT_EQ(LoadStringW(module, 1, text, 64), 24);
  EXPECT_EQ(std::u16string(text), u"the library's own string");
  EXPECT_EQ(GetProcAddress(module, "KmTestAnswer"), nullptr);
  // A library mapped as a data file is not entered as a loaded module, so its name finds nothing
  // although the handle is still open.
  EXPECT_EQ(GetModuleHandleW(u"kmtestmod.dll"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(read_log("kmtestmod.log"), "");
}

TEST(ModuleResources, EachModuleReadsItsOwn) {
  HMODULE module = LoadLibraryW(u"kmtestmod.dll");
  ASSERT_NE(module, nullptr);
  // This export calls LoadStringW with the instance that DllMain stored, so it reads the library's
  // string even when the program calls it.
  auto* own_string = proc_as<int(WCHAR*, int)>(module, "KmTestOwnString");
  ASSERT_NE(own_string, nullptr);
  WCHAR text[64];
  EXPECT_EQ(own_string(text, 64), 24);
  EXPECT_EQ(std::u16string(text), u"the library's own string");
  // A null module means the program itself. Both strings have 24 characters, so the length alone
  // would not show which module was read; the text comparison does.
  EXPECT_EQ(LoadStringW(nullptr, 1, text, 64), 24);
  EXPECT_EQ(std::u16string(text), u"the program's own string");
  EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), 1, text, 64), 24);
  EXPECT_EQ(std::u16string(text), u"the program's own string");
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(ModuleFileName, AnswersWindowsPathsWithWindowsTruncation) {
  HMODULE module = LoadLibraryW(u"kmtestmod.dll");
  ASSERT_NE(module, nullptr);
  const std::u16string full = linux_drive_path(bin_dir() / "kmtestmod.so");
  const DWORD length = static_cast<DWORD>(full.size());
  struct Case {
    DWORD size;
    DWORD result;
    DWORD error;
  };
  // The size passed includes the terminator. With length + 1 the whole path fits; with length the
  // last character is lost; with 10 nine characters remain. A cut path answers the size passed,
  // not the count of characters written.
  const Case cases[] = {
      {length + 1, length, ERROR_SUCCESS},
      {length, length, ERROR_INSUFFICIENT_BUFFER},
      {10, 10, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<WCHAR> wide(c.size + 1, u'#');
    // The odd start value proves that the call sets the last error itself, even on success, where
    // ERROR_SUCCESS is expected.
    SetLastError(12345);
    EXPECT_EQ(GetModuleFileNameW(module, wide.data(), c.size), c.result);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(std::u16string(wide.data()), full.substr(0, c.size - 1));
    std::vector<char> ansi(c.size + 1, '#');
    SetLastError(12345);
    // The sizes were counted in UTF-16 units, so they fit the ANSI call only while the build
    // directory's path is plain ASCII.
    EXPECT_EQ(GetModuleFileNameA(module, ansi.data(), c.size), c.result);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(std::string(ansi.data()), kemaro::platform::to_utf8(full.substr(0, c.size - 1)));
  }
  WCHAR program[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(program), linux_drive_path(bin_dir() / "platform_modules_tests"));
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(ModuleLoader, SearchesTheSystemDirectory) {
  fs::path system32 = test_root() / "drive_c" / "WINDOWS" / "system32";
  fs::create_directories(system32);
  fs::copy_file(bin_dir() / "kmtestmod.so", system32 / "KmCopy.so");
  // The first turn gives a bare name, which must be found through the system directory; the second
  // gives a full path in another case with the altered search order.
  for (DWORD flags : {0u, static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH)}) {
    const char16_t* name = flags ? u"c:\\windows\\SYSTEM32\\kmcopy.dll" : u"kmcopy";
    HMODULE module = LoadLibraryExW(name, nullptr, flags);
    ASSERT_NE(module, nullptr) << GetLastError();
    WCHAR file[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(module, file, MAX_PATH), 0u);
    // The answer shows the parts below the drive as they are spelled on disk, not as the caller
    // wrote them, and with the real .so extension.
    EXPECT_EQ(std::u16string(file), u"C:\\WINDOWS\\system32\\KmCopy.so");
    EXPECT_TRUE(FreeLibrary(module));
  }
}

TEST(ModuleLoader, ThreadNotificationsUntilDisabled) {
  HMODULE module = LoadLibraryW(u"kmtestmod.dll");
  ASSERT_NE(module, nullptr);
  // A thread of CreateThread is announced to the library at its start and end.
  auto run_thread = [] {
    HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
    // ASSERT_NE returns only from this lambda, so after a failed CreateThread the test itself goes
    // on to its next step.
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
  };
  run_thread();
  EXPECT_TRUE(DisableThreadLibraryCalls(module));
  run_thread();
  // Two threads ran but only one pair of lines is there, which must come from the thread that ran
  // before the notifications were disabled.
  EXPECT_EQ(read_log("kmtestmod.log"), "attach free\nthread-attach free\nthread-detach free\n");
  EXPECT_TRUE(FreeLibrary(module));
  SetLastError(0);
  EXPECT_FALSE(DisableThreadLibraryCalls(module));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

int system_answer() { return 99; }

TEST(SystemModules, AnswerTheLayersOwnFunctions) {
  // kernel32 counts as loaded from the start, so it is found without a LoadLibrary and needs no
  // free.
  HMODULE kernel32 = GetModuleHandleW(u"KERNEL32");
  ASSERT_NE(kernel32, nullptr);
  EXPECT_EQ(GetProcAddress(kernel32, "LoadLibraryExA"), kemaro::platform::system_proc(&LoadLibraryExA));
  WCHAR file[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(kernel32, file, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(file), u"C:\\WINDOWS\\system32\\kernel32.dll");

  // The table is static because registration receives only a span over it; a static table outlives
  // the test body.
  static const kemaro::platform::SystemExport exports[] = {
      {"SystemAnswer", kemaro::platform::system_proc(&system_answer), 5}};
  kemaro::platform::register_system_module({"kmsys.dll", "kmalias"}, exports);
  EXPECT_EQ(GetModuleHandleW(u"kmsys.dll"), nullptr);  // not loaded yet
  HMODULE module = LoadLibraryW(u"KMSYS.DLL");
  ASSERT_NE(module, nullptr);
  // The alias was registered without an extension and still matches "kmalias.dll". This load adds
  // a second reference to the same module, which is why two frees follow.
  EXPECT_EQ(LoadLibraryA("kmalias.dll"), module);
  EXPECT_EQ(GetModuleHandleW(u"kmsys"), module);
  EXPECT_EQ(GetProcAddress(module, "SystemAnswer"), kemaro::platform::system_proc(&system_answer));
  // An ordinal travels in the name parameter as a small integer; 5 is the ordinal given in the
  // table above.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(5)), kemaro::platform::system_proc(&system_answer));
  EXPECT_EQ(GetProcAddress(module, "Missing"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleW(u"kmsys.dll"), nullptr);
}

}  // namespace
