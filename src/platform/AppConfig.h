#pragma once

#include "Version.h"

// The product's addresses, kept in one place.
namespace orv::config {

inline constexpr const char* kAppName = "Orvandel";
inline constexpr const char* kVersionText = "Orvandel Version " ORV_VERSION;
inline constexpr const char* kWebSite = "https://orvandel.org/";
inline constexpr const char* kSupportPage = "https://orvandel.org/support/";
inline constexpr const char* kSupportEmail = "support@orvandel.org";

} // namespace orv::config
