#pragma once
// Who the chat screens' tests sign in as and talk to, the group they meet in,
// and the moment their messages are dated.
namespace screentest {

inline constexpr const char* kUser = "li";
inline constexpr const char* kPeer = "bob";
inline constexpr const char* kGroup = "g1";
inline constexpr long long kNowMs = 1'700'000'000'000;

}  // namespace screentest
