#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Helpers shared by the fuzz targets: a scratch folder for readers that take a file, and a
// check that ends the run (a crash the fuzzer reports) when a promise of a reader is broken.
namespace ventoria::fuzz {

// The input as bytes.
inline std::string_view bytes(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process for the files the targets write: VENTORIA_FUZZ_SCRATCH when set,
// else a folder named after the process in /dev/shm (memory) or the system's temporary folder.
// Created on first use and removed when the process ends normally.
const std::filesystem::path& scratchFolder();

// Replaces the file with the bytes; aborts when it cannot be written (the machine's fault, not
// the reader's).
void writeFile(const std::filesystem::path& file, std::string_view content);

// Prints what failed and aborts.
[[noreturn]] void fail(const char* condition, const char* file, int line);

}  // namespace ventoria::fuzz

#define FUZZ_CHECK(condition) ((condition) ? (void)0 : ::ventoria::fuzz::fail(#condition, __FILE__, __LINE__))
