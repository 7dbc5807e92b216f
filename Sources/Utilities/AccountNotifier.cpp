#include "AccountNotifier.h"

AccountNotifier &AccountNotifier::instance()
{
    static AccountNotifier notifier;
    return notifier;
}
