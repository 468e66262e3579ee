// How the disk a file goes on keeps its name: a longer name would be cut short there, and two
// such names that begin alike would be one file.
#pragma once

#include <cstddef>
#include <string>

// As many UTF-16 units as the volume says it keeps of one name (GetVolumeInformationA's longest
// name: NTFS keeps 255, whatever a character takes in the code page), and where the system keeps
// its files on a Unix disk (Wine), no more than the 255 bytes such a disk keeps of the name in
// the Unix side's encoding (UTF-8: a Japanese character takes three); Wine cuts a longer one
// short without a word, its extension too.
struct DiskNames {
    std::size_t units = 255;
    bool unixBytes = false;
};
DiskNames DiskNamesOf(const std::string& path);
// The bytes of the longest start of a name, on whole characters, that such a disk keeps.
std::size_t NameStartKept(const char* name, const DiskNames& disk);
