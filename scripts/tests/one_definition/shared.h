#pragma once
inline int SharedInline() { return 3; }  // an inline function in every library is no clash
