#pragma once

#include "common/asserts/asserts.h"

#include <utility>
#include <variant>

namespace HVX {

// A value or an error. Test for the error first; reading the wrong side is a programming error that is
// reported and survived (a default-constructed value is returned).
template <typename T, typename Error>
class Result
{
public:
    Result(T value)
        : _data(std::in_place_index<0>, std::move(value))
        , _isError(false)
    {
    }
    // With equal types the error side must be named explicitly.
    template <typename E = Error, typename = std::enable_if_t<!std::is_same_v<T, E>>>
    Result(E error)
        : _data(std::in_place_index<1>, std::move(error))
        , _isError(true)
    {
    }

    explicit operator bool() const { return !_isError; }
    bool isError() const { return _isError; }

    const T &operator*() const & { return get(); }
    T operator*() && { return std::move(*this).get(); }
    const T *operator->() const { return &get(); }

    const T &get() const &
    {
        HV_ASSERT(!_isError);
        if (_isError) {
            static const T fallback{};
            return fallback;
        }
        return std::get<0>(_data);
    }
    T get() &&
    {
        HV_ASSERT(!_isError);
        if (_isError) {
            return T{};
        }
        return std::move(std::get<0>(_data));
    }

    const Error &error() const &
    {
        HV_ASSERT(_isError);
        if (!_isError) {
            static const Error fallback{};
            return fallback;
        }
        return std::get<1>(_data);
    }
    Error error() &&
    {
        HV_ASSERT(_isError);
        if (!_isError) {
            return Error{};
        }
        return std::move(std::get<1>(_data));
    }

private:
    std::variant<T, Error> _data;
    bool _isError;
};

// Success without a value, or an error.
template <typename Error>
class Result<void, Error>
{
public:
    Result()
        : _isError(false)
    {
    }
    Result(Error error)
        : _error(std::move(error))
        , _isError(true)
    {
    }

    explicit operator bool() const { return !_isError; }
    bool isError() const { return _isError; }

    const Error &error() const &
    {
        HV_ASSERT(_isError);
        return _error;
    }
    Error error() &&
    {
        HV_ASSERT(_isError);
        return std::move(_error);
    }

private:
    Error _error{};
    bool _isError;
};

} // namespace HVX
