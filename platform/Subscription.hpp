// A registration that ends when destroyed, so that a callback never outlives the one who gave it.
#pragma once

namespace qorl {

class Subscription {
public:
    virtual ~Subscription() = default;
};

}  // namespace qorl
