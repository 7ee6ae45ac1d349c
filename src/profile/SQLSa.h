#pragma once
// The stored form of database passwords in the server profile: one pair of hexadecimal
// digits per byte, each byte rotated within its 8 bits by a number of places that
// depends on its position. It hides a password from a casual look at the file; it is no
// encryption (there is no key), so the file itself must be readable only by the service.
#include <string>

// Stands for an empty password in the stored form.
inline constexpr const char* kEmptyPasswordMarker = "VQ_Say_NoPassWord_ThePassWordIsEmpty";
// What DecodeSQLSa gives for a stored text it cannot read.
inline constexpr const char* kBadPasswordMarker = "MB_Nci_Jxitlikm_Qebci";

// The stored form of Plain (lower-case digits); the empty text is stored as the marker.
std::string EncodeSQLSa(const std::string& Plain);
// The plain password, the empty text, or kBadPasswordMarker when a pair holds a
// character that is no hexadecimal digit (then one report goes to the alert log).
// Never raises.
std::string DecodeSQLSa(const std::string& Stored);
