/*
 * Answers the QQ installed check from the flag a test sets, and logs each check in the shared call
 * record.
 */
#include "services/QqApi.h"

#include "foundation/Singletons.h"
#include "services/CallRecord.h"

namespace svc {

QqApi& QqApi::sharedInstance() {
    static fnd::Shared<QqApi> instance;
    return instance.get();
}

bool QqApi::isQQInstalled() {
    CallRecord::shared().add("QqApi", "isQQInstalled");
    return installed_;
}

}  // namespace svc
