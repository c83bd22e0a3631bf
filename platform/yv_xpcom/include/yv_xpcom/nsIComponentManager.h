// The component manager: creates component objects by contract identifier.
#pragma once

#include "yv_xpcom/Xpcom.h"

class nsIComponentManager : public nsISupports {
public:
    static const nsIID& GetIID() {
        static const nsIID iid = {0x59760002, 0x0001, 0x4e51, {0x8a, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};
        return iid;
    }
    // Creates the component registered for `contractId` and stores an added
    // reference to its interface `iid` in *result. `outer` must be null
    // (no aggregation).
    virtual nsresult CreateInstanceByContractID(const char* contractId, nsISupports* outer,
                                                const nsIID& iid, void** result) = 0;

protected:
    ~nsIComponentManager() = default;
};
