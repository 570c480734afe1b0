// Anchors the kit's library while it has no other sources.
namespace vessa {
int kitVersion() { return 1; }
} // namespace vessa
