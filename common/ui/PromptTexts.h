#pragma once

// Wording the console and the desktop prompts share, for the prompts that have no text in
// the string tables. Each port lays the pieces out its own way (a line on the terminal, a
// label in a dialog).
namespace PromptTexts {
inline constexpr char kServerPasswordNotice[] = "The server %1 asks for a user name and password.";
inline constexpr char kProxyPasswordNotice[] = "The proxy %1 asks for a user name and password.";
inline constexpr char kRealmLine[] = "Realm: %1";
inline constexpr char kCertificateUnverified[] = "The certificate of %1 could not be verified:";
inline constexpr char kCertificateFingerprint[] = "SHA-256 fingerprint:";
}  // namespace PromptTexts
