#pragma once
// The game's colours (docs/art.md), one set for the scenes and the stand-ins' overlays. Builders use these
// names, never raw colours.
#include "engine/math.hpp"

namespace services::palette {

using engine::Color;
inline constexpr Color kCream = Color::Hex(0xf6efe2);  // the background
inline constexpr Color kWood = Color::Hex(0xc98b52);
inline constexpr Color kWoodDark = Color::Hex(0xa56a3a);
inline constexpr Color kBeltGrey = Color::Hex(0x4a4e69);
inline constexpr Color kTeal = Color::Hex(0x2a9d8f);
inline constexpr Color kCoral = Color::Hex(0xe76f51);
inline constexpr Color kOrange = Color::Hex(0xf4a261);
inline constexpr Color kYellow = Color::Hex(0xe9c46a);
inline constexpr Color kDeepBlue = Color::Hex(0x264653);
inline constexpr Color kWhite = Color::White();
inline constexpr Color kTrack = Color::Hex(0xd8cfc0);  // the empty part of a bar
// Two dims on purpose: an ad or a consent form hides the game more than the game's own panels do.
inline constexpr Color kPanelDim{0.05f, 0.08f, 0.1f, 0.62f};    // behind a modal panel
inline constexpr Color kOverlayDim{0.05f, 0.08f, 0.1f, 0.78f};  // behind an ad or a consent form
inline constexpr Color kScanGreen = Color::Hex(0x7ee081);       // the scanner's light
inline constexpr Color kFullGreen{0, 1, 0, 1};                  // a full patience bar (the game retints it)
inline constexpr Color kInvisible = Color::Clear();

}  // namespace services::palette
