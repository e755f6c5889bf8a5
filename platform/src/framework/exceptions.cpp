// The framework's exceptions, thrown as pointers.
#include <new>

#include "afx_framework.h"

void CException::Delete() {
    if (autoDelete_) delete this;
}

void AfxThrowMemoryException() {
    // Without memory for a new exception object, a static one that Delete()
    // leaves alone is thrown instead.
    static CMemoryException outOfMemory(false);
    CMemoryException *exception = new (std::nothrow) CMemoryException();
    if (!exception) exception = &outOfMemory;
    throw exception;
}

void AfxThrowOleException(SCODE status) {
    COleException *exception = new (std::nothrow) COleException(status);
    if (!exception) AfxThrowMemoryException();
    throw exception;
}

void AfxThrowInvalidArgException() { AfxThrowOleException(E_INVALIDARG); }
