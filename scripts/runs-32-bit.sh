#!/usr/bin/env bash
# Exits 0 when this machine runs 32-bit x86 programs, as the i686 tests need: Debian's 32-bit
# Wine (wine32) is itself a 32-bit Linux program. Some kernels run none: built without IA32
# emulation, or with it switched off, as on the virtual machines this project is developed on,
# where every 32-bit program fails with "Exec format error" (and Wine's own fallback, its
# 32-bit code in a 64-bit process, is refused the 32-bit system call gate). A program of 93
# bytes written here asks the kernel: an ELF header, one loadable segment, and
# "mov eax, 1; xor ebx, ebx; int 0x80", which ends it through the 32-bit gate with status 0.
set -euo pipefail
probe=$(mktemp "${TMPDIR:-/tmp}/kx-32-bit-probe.XXXXXX")
trap 'rm -f "$probe"' EXIT
{
  # ELF header: 32-bit, little-endian, an executable for the 386, entry 0x08048054, one
  # program header at 52.
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
  printf '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00'
  printf '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'
  # The segment: the whole file (93 bytes) at 0x08048000, readable and executable.
  printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'
  printf '\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'
  # The code.
  printf '\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80'
} >"$probe"
chmod +x "$probe"
"$probe" >/dev/null 2>&1
