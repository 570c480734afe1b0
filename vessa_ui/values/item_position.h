#pragma once
// A row's place in a grouped list section.
namespace vessa {
enum class ItemPosition { start, middle, end, startAndEnd };
} // namespace vessa
