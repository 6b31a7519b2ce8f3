#pragma once

namespace vantle::maker
{
// The maker's web site: every address the plug-in knows is built from this one.
inline constexpr const char* webAddress = "https://vantle.music";
inline constexpr const char* feedAddress = "https://vantle.music/versions.json";
inline constexpr const char* downloadsAddress = "https://vantle.music/downloads/";
} // namespace vantle::maker
