#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace tavro::codec {

/// CRC-32 of ISO-HDLC (zlib, PNG): reflected 0xEDB88320, initial and final XOR 0xFFFFFFFF.
/// Uses carry-less multiplication where the processor has it, so opening a large store is bound
/// by memory rather than by the checksum.
std::uint32_t crc32(QByteArrayView data);

/// The same checksum by the byte-at-a-time table alone; the reference the fast path is tested against.
std::uint32_t crc32Reference(QByteArrayView data);

} // namespace tavro::codec
