/*
 * Keeps a mutex-guarded, ordered list of calls into the app libraries. add drops calls while
 * recording is off, and every reader returns a copy taken under the lock, so callers never see the
 * list change beneath them.
 */
#include "services/CallRecord.h"

#include "foundation/Singletons.h"

namespace svc {

CallRecord& CallRecord::shared() {
    static fnd::Shared<CallRecord> instance;
    return instance.get();
}

void CallRecord::setRecording(bool on) {
    std::lock_guard<std::mutex> lk(m_);
    recording_ = on;
}

bool CallRecord::isRecording() const {
    std::lock_guard<std::mutex> lk(m_);
    return recording_;
}

void CallRecord::add(std::string library, std::string method, fnd::Array arguments) {
    std::lock_guard<std::mutex> lk(m_);
    // Checked under the same lock as the append, so a call racing setRecording(false) is either
    // recorded whole or not at all.
    if (!recording_) return;
    calls_.push_back({std::move(library), std::move(method), std::move(arguments)});
}

std::vector<Call> CallRecord::calls() const {
    std::lock_guard<std::mutex> lk(m_);
    return calls_;
}

std::vector<Call> CallRecord::callsTo(const std::string& library) const {
    std::lock_guard<std::mutex> lk(m_);
    std::vector<Call> out;
    for (const auto& c : calls_)
        if (c.library == library) out.push_back(c);
    return out;
}

std::vector<std::string> CallRecord::names() const {
    std::lock_guard<std::mutex> lk(m_);
    std::vector<std::string> out;
    for (const auto& c : calls_) out.push_back(c.name());
    return out;
}

void CallRecord::clear() {
    std::lock_guard<std::mutex> lk(m_);
    calls_.clear();
}

}  // namespace svc
