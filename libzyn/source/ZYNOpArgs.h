// The named arguments a1, a2, ... of a forwarder of the given arity, as the
// public header's ZYN_OP_PARAMS_<arity> names them.
#pragma once

#define ZYN_OP_ARGS_0
#define ZYN_OP_ARGS_1 a1
#define ZYN_OP_ARGS_2 a1, a2
#define ZYN_OP_ARGS_3 a1, a2, a3
#define ZYN_OP_ARGS_4 a1, a2, a3, a4
#define ZYN_OP_ARGS_5 a1, a2, a3, a4, a5
#define ZYN_OP_ARGS_6 a1, a2, a3, a4, a5, a6
#define ZYN_OP_ARGS_7 a1, a2, a3, a4, a5, a6, a7
#define ZYN_OP_ARGS_8 a1, a2, a3, a4, a5, a6, a7, a8
#define ZYN_OP_ARGS_9 a1, a2, a3, a4, a5, a6, a7, a8, a9
#define ZYN_OP_ARGS_10 a1, a2, a3, a4, a5, a6, a7, a8, a9, a10
#define ZYN_OP_ARGS_11 a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11
#define ZYN_OP_ARGS_12 a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12
