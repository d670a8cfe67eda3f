#pragma once
// The QQ app-integration library: only the installed check is used.
namespace svc {

class QqApi {
public:
    static QqApi& sharedInstance();
    bool isQQInstalled();
    // The simulated phone: whether the QQ app is there (default: yes).
    void setInstalled(bool installed) { installed_ = installed; }

private:
    bool installed_ = true;
};

}  // namespace svc
