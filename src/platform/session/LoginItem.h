#pragma once

#include <QString>

namespace quillet {

// Starting Quillet when the user logs in.
class LoginItem
{
public:
    enum class Status { NotRegistered, Enabled };

    LoginItem() = default;
    LoginItem(const LoginItem &) = delete;
    LoginItem &operator=(const LoginItem &) = delete;
    virtual ~LoginItem() = default;

    virtual Status status() const = 0;
    virtual bool registerItem(QString *error) = 0;
    virtual bool unregisterItem(QString *error) = 0;

    // The desktop's autostart entry for this executable.
    static LoginItem &standard();
    static void setStandard(LoginItem *item);
};

} // namespace quillet
