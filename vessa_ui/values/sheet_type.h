#pragma once
// How a sheet-like page is presented.
namespace vessa {
enum class SheetType { page, bottomSheet, sideSheet, formSheet };
} // namespace vessa
