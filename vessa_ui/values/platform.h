#pragma once
// The platforms a theme can target; the kit runs on the one it was built for.
// GNU dialects (and moc's predefined macros) define `linux` as 1; the enumerator needs the name.
#ifdef linux
#undef linux
#endif

namespace vessa {

enum class TargetPlatform { android, fuchsia, iOS, linux, macOS, windows };

constexpr TargetPlatform defaultTargetPlatform() {
#if defined(Q_OS_MACOS) || defined(__APPLE__)
    return TargetPlatform::macOS;
#elif defined(_WIN32)
    return TargetPlatform::windows;
#else
    return TargetPlatform::linux;
#endif
}

// Desktop platforms get dense controls without padded tap targets.
constexpr bool isDesktopPlatform(TargetPlatform p) {
    return p == TargetPlatform::macOS || p == TargetPlatform::windows || p == TargetPlatform::linux;
}

} // namespace vessa
