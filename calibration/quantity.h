#pragma once

// The two things a KV4627S measures, each with its own offset register.
enum class Quantity { Temperature, Humidity };
