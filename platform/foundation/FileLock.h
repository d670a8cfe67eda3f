#pragma once
// An advisory lock on a file, held by one owner at a time for as long as the
// object lives. The system lets go of it when the process ends, however it
// ends (a kill -9 included), so nothing is left behind to go stale, as a
// marker file would. Programs that do not ask for the lock are not stopped by it.
#include <string>

namespace fnd {

class FileLock {
public:
    enum class State {
        Held,    // this object holds the lock
        Busy,    // another holder has it
        Failed,  // the file could not be opened or locked (error() says why)
    };

    // Tries once, without waiting, to take the lock on `path`, creating the
    // file (0600) when it is missing. Not handed to programs this process starts.
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State state() const { return state_; }
    bool held() const { return state_ == State::Held; }
    // The errno of the failure when the state is Failed; 0 otherwise.
    int error() const { return error_; }

private:
    int fd_ = -1;
    State state_ = State::Failed;
    int error_ = 0;
};

}  // namespace fnd
