#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace ventoria {

// Error numbers the program tests for. EchoLink's codes are HRESULTs, kept as
// signed 32-bit values as the log writes them.
namespace err {
inline constexpr int32_t FileNotFound = 53;
inline constexpr int32_t InputPastEnd = 62;
inline constexpr int32_t PermissionDenied = 70;
inline constexpr int32_t ObjectNotSet = 91;
inline constexpr int32_t ServerGone = 462;
inline constexpr int32_t PictureLoad = 999;
inline constexpr int32_t TypeMismatch = 13;
inline constexpr int32_t Overflow = 6;
inline constexpr int32_t BadFileName = 52;
inline constexpr int32_t DiskFull = 61;
inline constexpr int32_t PathNotFound = 76;
inline constexpr int32_t DeviceIo = 57;
inline constexpr int32_t InvalidArgument = 5;
inline constexpr int32_t InternalError = 51;
inline constexpr int32_t PathFileAccess = 75;
inline constexpr int32_t EchoLinkNotWorking = static_cast<int32_t>(0x80040F14u);
inline constexpr int32_t AudioFormat = static_cast<int32_t>(0x80040F16u);
inline constexpr int32_t RpcUnavailable = static_cast<int32_t>(0x800706BEu);
}  // namespace err

// The one error type of the program: a failure number and its description.
// It travels up to the handler named by the routine's caller.
class Error : public std::runtime_error {
public:
    Error(int32_t number, const std::string& description)
        : std::runtime_error(description), m_number(number) {}
    int32_t number() const { return m_number; }
    std::string description() const { return what(); }

private:
    int32_t m_number;
};

// True for the codes that mean EchoLink is gone or not working.
inline bool isEchoLinkGone(int32_t code) {
    return code == err::EchoLinkNotWorking || code == err::ServerGone || code == err::RpcUnavailable;
}

}  // namespace ventoria
