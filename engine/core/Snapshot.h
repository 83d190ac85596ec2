// A copy of a list taken before calling out, so call-backs may change the list while it is
// walked. Engine-internal; small lists stay on the stack (the frame makes several a frame).
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

namespace engine::detail {

template <class T, size_t N = 256> class Snapshot {
public:
    explicit Snapshot(const std::vector<T>& v) : size_(v.size()) {
        if (size_ <= N) {
            std::copy(v.begin(), v.end(), local_);
            data_ = local_;
        } else {
            heap_ = v;
            data_ = heap_.data();
        }
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    size_t size_;
    T local_[N];
    std::vector<T> heap_;
    const T* data_;
};

}  // namespace engine::detail
