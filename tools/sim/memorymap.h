#pragma once

// Where the simulated instrument keeps things in its word memory. The PC reads and writes these
// addresses directly, so they are part of the protocol rather than a choice of the simulator.
namespace nimbal::sim::memorymap {

inline constexpr int kSamplePointers = 0x0107; // run k's header address is at 0x0107 + k ("7" + hex4(k + 263))
inline constexpr int kMaxStoredRuns = 0x70;    // the pointer table ends where the readings start
inline constexpr int kReadings = 0x0178;       // eight latest raw readings, then eight raw averages
inline constexpr int kServiceBlock = 0x0188;   // service date-time in words 4-6
inline constexpr int kServiceDate = kServiceBlock + 4;
inline constexpr int kFlags16 = 0x01A0;
inline constexpr int kOptionWord = 0x01A1; // bit 11 seconds interval, bits 8-10 the mode digit
inline constexpr int kTimeStep = 0x01A5;   // low byte: storage interval
inline constexpr int kSiteBlock = 0x01B0;  // 16 characters location, 16 characters operator
inline constexpr int kAlarmBlock = 0x01C0; // 16 characters alarm block, four 4-digit calibration factors
inline constexpr int kSampleArea = 0x0200; // stored samples from here to the end of memory

inline constexpr int kOptionRegister = 0x23; // "A" writes this register: the option word's high byte

// Offsets inside a stored sample's header, from its pointer P.
inline constexpr int kHeaderMain = 0;     // Flags16, option word, start, TimeStep, alarms, calibrations
inline constexpr int kHeaderSummary = 16; // raw averages, stop date-time, end address
inline constexpr int kHeaderService = 32; // service date-time in words 4-6
inline constexpr int kHeaderSite = 48;    // location and operator text
inline constexpr int kHeaderWords = 64;   // data follow the header

} // namespace nimbal::sim::memorymap
