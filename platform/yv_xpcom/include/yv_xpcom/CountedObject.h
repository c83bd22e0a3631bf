// The counted-reference half of a component object: an atomic count, and
// QueryInterface for nsISupports and the one interface the object offers.
// The object deletes itself when the last reference is released.
#pragma once

#include <atomic>

#include "yv_xpcom/Xpcom.h"

namespace yv_xpcom {

template <class Interface>
class CountedObject : public Interface {
public:
    nsresult QueryInterface(const nsIID& iid, void** result) override {
        if (!result) return NS_ERROR_NULL_POINTER;
        *result = nullptr;
        if (!iid.Equals(NS_GET_IID(Interface)) && !iid.Equals(NS_GET_IID(nsISupports))) {
            return NS_ERROR_NO_INTERFACE;
        }
        AddRef();
        *result = static_cast<Interface*>(this);
        return NS_OK;
    }
    PRUint32 AddRef() override { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    PRUint32 Release() override {
        const PRUint32 left = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    CountedObject() = default;
    virtual ~CountedObject() = default;

private:
    std::atomic<PRUint32> m_count{0};
};

}  // namespace yv_xpcom
