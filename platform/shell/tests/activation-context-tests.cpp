/*
 * Exercises activation contexts through the Windows calls: nesting and the order of deactivation,
 * the separate stack of each thread, and the checks made at creation. An activation yields a
 * cookie, and ending it takes that cookie, so the tests follow both the cookies and the context
 * that is current after each step.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "kemaro/platform.h"
#include "win/base.h"
#include "win/modules.h"
#include "win/process.h"

namespace {

HANDLE module_context() {
  ACTCTXW context{};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.hModule = GetModuleHandleW(nullptr);
  // The resource is named by number, so the id 2 stands in the pointer's place.
  context.lpResourceName = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(2));
  return CreateActCtxW(&context);
}

TEST(ActivationContexts, ActivationsNestAndEndInReverseOrder) {
  HANDLE outer = module_context();
  HANDLE inner = module_context();
  ASSERT_NE(outer, INVALID_HANDLE_VALUE);
  ASSERT_NE(inner, INVALID_HANDLE_VALUE);
  ULONG_PTR first = 0, second = 0;
  ASSERT_TRUE(ActivateActCtx(outer, &first));
  ASSERT_TRUE(ActivateActCtx(inner, &second));
  EXPECT_NE(first, second);
  HANDLE current = nullptr;
  ASSERT_TRUE(GetCurrentActCtx(&current));
  EXPECT_EQ(current, inner);
  // GetCurrentActCtx adds a reference to the context it returns, which has to be given back.
  ReleaseActCtx(current);

  // The older activation cannot end first.
  EXPECT_FALSE(DeactivateActCtx(0, first));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SXS_EARLY_DEACTIVATION));
  // A cookie that no activation gave out gets a different error from a real one used too early.
  EXPECT_FALSE(DeactivateActCtx(0, 0xDEAD));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SXS_INVALID_DEACTIVATION));
  EXPECT_TRUE(DeactivateActCtx(0, second));
  ASSERT_TRUE(GetCurrentActCtx(&current));
  EXPECT_EQ(current, outer);
  ReleaseActCtx(current);
  EXPECT_TRUE(DeactivateActCtx(0, first));
  ASSERT_TRUE(GetCurrentActCtx(&current));
  EXPECT_EQ(current, nullptr);

  // Forcing ends the newer activations with the one named.
  ASSERT_TRUE(ActivateActCtx(outer, &first));
  // `first` now belongs to the outer activation again, so forcing it has to take the inner one
  // along and leave nothing current.
  ASSERT_TRUE(ActivateActCtx(inner, &second));
  EXPECT_TRUE(DeactivateActCtx(DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION, first));
  ASSERT_TRUE(GetCurrentActCtx(&current));
  EXPECT_EQ(current, nullptr);
  ReleaseActCtx(outer);
  ReleaseActCtx(inner);
  // A released context can no longer be activated.
  EXPECT_FALSE(ActivateActCtx(inner, &second));
}

TEST(ActivationContexts, EachThreadHasItsOwnStack) {
  HANDLE context = module_context();
  ULONG_PTR cookie = 0;
  ASSERT_TRUE(ActivateActCtx(context, &cookie));
  // Both start values differ from the expected results, so the checks below fail if the thread's
  // calls change nothing.
  HANDLE seen = INVALID_HANDLE_VALUE;
  BOOL deactivated = TRUE;
  std::thread([&] {
    GetCurrentActCtx(&seen);
    deactivated = DeactivateActCtx(0, cookie);
  }).join();
  EXPECT_EQ(seen, nullptr);
  EXPECT_FALSE(deactivated);
  // The other thread's failed attempt must leave the activation intact for the thread that owns
  // it.
  EXPECT_TRUE(DeactivateActCtx(0, cookie));
  ReleaseActCtx(context);
}

TEST(ActivationContexts, CreationChecksItsRecord) {
  ACTCTXW bad{};
  bad.cbSize = 4;
  EXPECT_EQ(CreateActCtxW(&bad), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ACTCTXW file{};
  file.cbSize = sizeof file;
  // The file must be absent at first. Once it is created under drive_c, where C: is mapped, the
  // same record succeeds, which shows that only the missing file caused the failure.
  file.lpSource = reinterpret_cast<LPCWSTR>(u"C:\\app\\missing.manifest");
  EXPECT_EQ(CreateActCtxW(&file), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  std::filesystem::create_directories(kemaro::platform::data_root() / "drive_c" / "app");
  std::ofstream(kemaro::platform::data_root() / "drive_c" / "app" / "missing.manifest") << "<assembly/>";
  HANDLE made = CreateActCtxW(&file);
  EXPECT_NE(made, INVALID_HANDLE_VALUE);
  ReleaseActCtx(made);
  EXPECT_EQ(CreateActCtxW(nullptr), INVALID_HANDLE_VALUE);
}

}  // namespace
