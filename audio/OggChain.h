// Finding the links of a chained Ogg file: Ogg streams written one after another (as
// `cat a.ogg b.ogg` makes them), each beginning with pages of its own. libsndfile reads
// only the first, so each link is handed to it as a file of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Reads up to size bytes at offset into buffer; returns how many it read (fewer only at the
// end of the file, or on a read error).
using TReadAt = std::function<int64_t(int64_t offset, uint8_t *buffer, int64_t size)>;

// Whether the bytes begin an Ogg page.
bool IsOggPage(const uint8_t *bytes, int64_t size);

// Where each link of an Ogg file of fileSize bytes begins: {0} for a file that is not
// chained. A link begins where a page that begins a stream follows one that does not, and
// is taken only when that page's checksum is right; damaged bytes are passed over up to
// the next page. Reads the headers of every page, and whole pages only where it checks them.
std::vector<int64_t> OggLinkStarts(const TReadAt &read, int64_t fileSize);
