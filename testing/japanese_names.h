// Names in code page 932 for the tables of tests that scan, cut or compare them: characters
// of two bytes whose second byte is "\" (ソ 83 5C, 表 95 5C), "|" (ポ 83 7C) or an ASCII letter
// (山 8E 52 and 屍 8E 72, one name to a byte-by-byte fold; 腕 98 72, which a cut by bytes
// splits).
//
// Japanese932Scope takes names as code page 932 does for as long as it stands: native builds
// simulate it; on Windows it holds only when the system's code page is 932, and a test asks
// Active() and skips otherwise (under code page 1252 these bytes are other names: "\x83\x5C"
// is "ƒ\").
#pragma once

#include "foundation/util/code_page.h"

#define KX_SO "\x83\x5C"                // ソ
#define KX_FA "\x83\x74"                // フ
#define KX_SMALL_A "\x83\x40"           // ァ
#define KX_HYO "\x95\x5C"               // 表
#define KX_PO "\x83\x7C"                // ポ
#define KX_YAMA "\x8E\x52"              // 山
#define KX_SHIKABANE "\x8E\x72"         // 屍
#define KX_UDE "\x98\x72"               // 腕
#define KX_SOFA KX_SO KX_FA KX_SMALL_A  // ソファ

class Japanese932Scope {
public:
    Japanese932Scope() { SimulateCodePageForTests(932); }
    ~Japanese932Scope() { SimulateCodePageForTests(0); }
    Japanese932Scope(const Japanese932Scope&) = delete;
    Japanese932Scope& operator=(const Japanese932Scope&) = delete;
    // False on a Windows system of another code page.
    bool Active() const { return IsLeadByte('\x83') && IsLeadByte('\x8E') && IsLeadByte('\x95'); }
};
