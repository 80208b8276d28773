// The implementations behind the PDEV entry points, and the services of the
// device description that they call.
#pragma once

#include "pdev.h"

#include <string>

Pdev* EnablePdevImpl(DEVMODEW* devmode, LPWSTR logAddress, ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize,
                     ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev, LPWSTR deviceName,
                     HANDLE printer);
void CompletePdevImpl(Pdev* pdev, HDEV hdev);
HSURF EnableSurfaceImpl(Pdev* pdev);
void DisableSurfaceImpl(Pdev* pdev);
BOOL ResetPdevImpl(Pdev* oldPdev, Pdev* newPdev);
void DisablePdevImpl(Pdev* pdev);

void FreePdevResources(Pdev* pdev);
// The DEVMODE is outside input: read only within its dmSize + dmDriverExtra.
BOOL PdevInit(Pdev* pdev, const DEVMODEW* devmode, LPCWSTR deviceName);

// The device description. `tail` is the DEVMODE margin tail, or null.
BOOL FillGdiInfo(Pdev* pdev, const MarginTail* tail, ULONG size, void* out);
BOOL FillDevInfo(Pdev* pdev, ULONG size, DEVINFO* out);
ULONG HalftonePatternSize(ULONG dpi);
// 0, or -1 when the model's escape mode cannot be read.
int InitEscapeState(Pdev* pdev);
void AppEscapeStateReset(AppEscapeState* state, DWORD level, DWORD duplexUnit, DWORD colorModel);
// Setting 8205 clamped to the levels the device speaks, and the level a
// stream uses.
DWORD DeviceLevel(Pdev* pdev);
DWORD EffectiveStreamLevel(Pdev* pdev, DWORD level);

// The process-wide registry key of the work-file records (the model's
// machine key); empty before the first PDEV.
void SetDriverRegistryKey(LPCWSTR key);
std::u16string GetDriverRegistryKey();
