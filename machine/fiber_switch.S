// x86-64 context switch for the game coroutine.
//
// A context is 64 bytes: rip, rsp, rbp, rbx, r12, r13, r14, r15. The second
// word is the stack pointer; the rewind section stores contexts raw and
// relies on that.

    .text

// void fiber_ctx_switch(FiberContext *save, const FiberContext *load)
    .globl fiber_ctx_switch
    .type fiber_ctx_switch, @function
    .p2align 4
fiber_ctx_switch:
    movq (%rsp), %rax
    leaq 8(%rsp), %rcx
    movq %rax, 0(%rdi)
    movq %rcx, 8(%rdi)
    movq %rbp, 16(%rdi)
    movq %rbx, 24(%rdi)
    movq %r12, 32(%rdi)
    movq %r13, 40(%rdi)
    movq %r14, 48(%rdi)
    movq %r15, 56(%rdi)
    movq 8(%rsi), %rsp
    movq 16(%rsi), %rbp
    movq 24(%rsi), %rbx
    movq 32(%rsi), %r12
    movq 40(%rsi), %r13
    movq 48(%rsi), %r14
    movq 56(%rsi), %r15
    jmpq *0(%rsi)
    .size fiber_ctx_switch, . - fiber_ctx_switch

// First code of a fresh coroutine: r12 = argument, r13 = function. The
// stack is 16-byte aligned here, so the call leaves the callee's frame
// aligned as the ABI wants. The function never returns.
    .globl fiber_entry_thunk
    .type fiber_entry_thunk, @function
    .p2align 4
fiber_entry_thunk:
    movq %r12, %rdi
    callq *%r13
    ud2
    .size fiber_entry_thunk, . - fiber_entry_thunk

    .section .note.GNU-stack, "", @progbits
