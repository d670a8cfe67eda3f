#pragma once
// File conversion between 8 kHz mono 16-bit PCM WAV (what the recorder writes and
// the player reads) and AMR-NB (what voice messages carry), on opencore-amr.
//
// AMR files come from peers and are read as untrusted input: every read is
// bounded, every frame header (modes 0 to 15) is handled, a truncated last frame
// is dropped. A conversion that yields no frame leaves no output file.
#include <cstdint>
#include <cstdio>

namespace dravo {

inline constexpr char kAmrMagic[] = "#!AMR\n";   // 6 bytes, without the terminator
inline constexpr int kAmrMagicLength = 6;
inline constexpr int kAmrSamplesPerFrame = 160;  // 20 ms at 8 kHz
inline constexpr int kWavHeaderLength = 48;

// Payload bytes after the header byte of a frame of the given mode (0 to 15).
// Modes 0 to 7 are the speech rates, 8 a comfort-noise frame; the others carry
// no payload.
int amr_frame_payload_size(int mode);

// Encodes a WAV file into a 12.2 kbit/s AMR file. Only PCM, 1 channel, 16 bits
// is accepted, both as the arguments and as the file's format chunk. Returns the
// number of frames written; 0 when a file cannot be opened, the input is not such
// a WAV, it holds less than one frame, or writing fails (no AMR file is left then).
int convert_wav_file_to_amr(const char* wavPath, const char* amrPath, int channels, int bitsPerSample);

// Decodes an AMR file into a WAV file (8 kHz, mono, 16 bits). Returns the number
// of frames decoded; 0 when the input cannot be opened, lacks the magic, or holds
// no whole frame (no WAV file is left then). A file holding only the magic
// decodes to one frame of silence. Every frame is read at the first frame's
// mode: bytes between frames that are not the first frame's header byte are
// skipped.
int convert_amr_file_to_wav(const char* amrPath, const char* wavPath);

// Writes the 48-byte header of an 8 kHz mono 16-bit WAV holding `frames` AMR
// frames (320 bytes each) at the file's current position. False on a write error.
bool write_wav_header(std::FILE* file, std::uint32_t frames);

// The same 48-byte layout for any PCM format (WavWriter's files).
void fill_wav_header(unsigned char* header48, std::uint32_t sampleRate, std::uint16_t channels,
                     std::uint16_t bitsPerSample, std::uint32_t dataSize);

// Whether the file starts with "ID3" / the AMR magic; false when it cannot be opened.
bool file_starts_with_id3(const char* path);
bool file_starts_with_amr_magic(const char* path);

}  // namespace dravo
