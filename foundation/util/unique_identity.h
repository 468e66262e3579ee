// Identities an item keeps for life and that no other item is ever given, in this run or any
// other, in this document or any other (an attached figure's copy): 64 random bits from the
// system's random source, never a counter a document keeps (a document read again, reverted,
// copied or closed unsaved would count from where its file stood and give a number twice).
#pragma once

#include <cstdint>
#include <string>

// A new identity: 64 bits drawn from the system's random source, never below 2^32 (so never a
// number an earlier version counted out, 1, 2, ...). Where the system gives no random bytes
// (it does not, in practice), bits mixed from the clock, the process and a count stand in.
std::uint64_t NewUniqueIdentity();

// The identity as it is written: 16 hexadecimal digits (lower case).
std::string IdentityText(std::uint64_t identity);
// Reads an identity written as hexadecimal digits (1 to 16 of them, either case, nothing else):
// false for anything else.
bool ReadIdentityText(const char* text, std::size_t length, std::uint64_t* identity);
