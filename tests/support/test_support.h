// Shared helpers of the unit tests: fixture paths, the CRC table, files as byte vectors.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Path of a fixture made by tests/fixtures/make_fixtures.py, in the form the running platform takes.
std::string FixturePath(const std::string& name);

// The lines of the fixture name.walk: what its walk is expected to find, as the fixtures write it.
std::vector<std::string> WalkFixtureLines(const std::string& name);

// A fresh temporary directory for one test (a Windows path under Wine), and a path inside it.
std::string TemporaryDirectory();

std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Allocates and builds CrcTable once per test program, as the program block does at start-up.
void EnsureCrcTable();

// zlib's CRC-32 of a run of bytes, the oracle the tests compare with.
uint32_t ZlibCrc(const std::vector<uint8_t>& bytes);
// SIZE bytes of a fixed pseudo-random sequence: data that deflate cannot shrink, the same at every run.
std::vector<uint8_t> RandomBytes(size_t size, unsigned seed);
