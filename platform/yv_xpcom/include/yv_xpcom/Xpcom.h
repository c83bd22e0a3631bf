// Component runtime: result codes, identifiers and the counted base
// interface every component object implements.
//
// Every call on a component returns a signed 32-bit result: negative is a
// failure, zero and positive are successes. Objects are kept alive by
// counted references (AddRef/Release); texts a component hands out are
// allocated by the runtime and freed by the caller with YV_DV_NS_Free.
#pragma once

#include <cstdint>
#include <cstring>

typedef int32_t nsresult;
typedef int PRBool;
typedef uint16_t PRUint16;
typedef int32_t PRInt32;
typedef uint32_t PRUint32;

#define PR_FALSE 0
#define PR_TRUE 1

#define NS_FAILED(rv) (static_cast<nsresult>(rv) < 0)
#define NS_SUCCEEDED(rv) (static_cast<nsresult>(rv) >= 0)

// Result codes, written as their unsigned 32-bit patterns.
#define YV_NS_RESULT(bits) (static_cast<nsresult>(static_cast<uint32_t>(bits)))
#define NS_OK 0
#define NS_ERROR_FAILURE YV_NS_RESULT(0x80004005u)
#define NS_ERROR_NO_INTERFACE YV_NS_RESULT(0x80004002u)
#define NS_ERROR_NULL_POINTER YV_NS_RESULT(0x80004003u)
#define NS_ERROR_UNEXPECTED YV_NS_RESULT(0x8000ffffu)
#define NS_ERROR_OUT_OF_MEMORY YV_NS_RESULT(0x8007000eu)
#define NS_ERROR_INVALID_ARG YV_NS_RESULT(0x80070057u)
#define NS_ERROR_NO_AGGREGATION YV_NS_RESULT(0x80040110u)
#define NS_ERROR_FACTORY_NOT_REGISTERED YV_NS_RESULT(0x80040154u)
#define NS_ERROR_NOT_INITIALIZED YV_NS_RESULT(0xc1f30001u)
#define NS_ERROR_ALREADY_INITIALIZED YV_NS_RESULT(0xc1f30002u)

// An interface identifier.
struct nsIID {
    uint32_t m0;
    uint16_t m1;
    uint16_t m2;
    uint8_t m3[8];

    bool Equals(const nsIID& other) const {
        return m0 == other.m0 && m1 == other.m1 && m2 == other.m2 &&
               std::memcmp(m3, other.m3, sizeof m3) == 0;
    }
};

// Each interface names its identifier through a static GetIID().
#define NS_GET_IID(T) (T::GetIID())

class nsISupports {
public:
    static const nsIID& GetIID() {
        static const nsIID iid = {0x59760001, 0x0001, 0x4e51, {0x8a, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
        return iid;
    }
    // On success stores an added reference in *result; otherwise stores null.
    virtual nsresult QueryInterface(const nsIID& iid, void** result) = 0;
    virtual PRUint32 AddRef() = 0;
    virtual PRUint32 Release() = 0;

protected:
    ~nsISupports() = default;
};
