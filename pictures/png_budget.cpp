// The PNG decoder's memory budget: libspng takes its memory from here, so that no PNG makes it
// allocate more than the budget.
#include "png_budget.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>

// Every block carries its size and its place in the list of live blocks in front of it: once an
// allocation has been refused, this version of libspng may free pointers it never had, so its
// context is then not freed by it but dropped with every block it holds. The program decodes
// one PNG at a time.
namespace {

struct alignas(std::max_align_t) Block {
    std::size_t size;
    Block* previous;
    Block* next;
};

std::size_t memory_in_use = 0;
std::size_t memory_budget = png_decoder_memory;
Block* live_blocks = nullptr;
bool allocation_refused = false;

void link_block(Block* block, std::size_t size)
{
    block->size = size;
    block->previous = nullptr;
    block->next = live_blocks;
    if (live_blocks != nullptr)
        live_blocks->previous = block;
    live_blocks = block;
    memory_in_use += size;
}

void unlink_block(Block* block)
{
    (block->previous != nullptr ? block->previous->next : live_blocks) = block->next;
    if (block->next != nullptr)
        block->next->previous = block->previous;
    memory_in_use -= block->size;
}

Block* block_of(void* pointer)
{
    return reinterpret_cast<Block*>(static_cast<unsigned char*>(pointer) - sizeof(Block));
}

void* refuse()
{
    allocation_refused = true;
    return nullptr;
}

void* budget_malloc(std::size_t size)
{
    if (size > memory_budget - memory_in_use)
        return refuse();
    Block* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (block == nullptr)
        return refuse();
    link_block(block, size);
    return block + 1;
}

void budget_free(void* pointer)
{
    if (pointer == nullptr)
        return;
    Block* block = block_of(pointer);
    unlink_block(block);
    std::free(block);
}

void* budget_realloc(void* pointer, std::size_t size)
{
    if (pointer == nullptr)
        return budget_malloc(size);
    Block* block = block_of(pointer);
    const std::size_t old_size = block->size;
    if (size > old_size && size - old_size > memory_budget - memory_in_use)
        return refuse();
    unlink_block(block);
    Block* grown = static_cast<Block*>(std::realloc(block, sizeof(Block) + size));
    if (grown == nullptr) {
        link_block(block, old_size);
        return refuse();
    }
    link_block(grown, size);
    return grown + 1;
}

void* budget_calloc(std::size_t count, std::size_t size)
{
    if (size != 0 && count > memory_budget / size)
        return refuse();
    void* block = budget_malloc(count * size);
    if (block != nullptr)
        std::memset(block, 0, count * size);
    return block;
}

}  // namespace

spng_ctx* new_budgeted_decoder()
{
    static spng_alloc budget = {budget_malloc, budget_realloc, budget_calloc, budget_free};
    return spng_ctx_new2(&budget, 0);
}

void DecoderFree::operator()(spng_ctx* context) const
{
    if (!allocation_refused)
        spng_ctx_free(context);
    while (live_blocks != nullptr) {
        Block* block = live_blocks;
        unlink_block(block);
        std::free(block);
    }
    allocation_refused = false;
}

void set_png_decoder_memory_for_tests(std::size_t budget)
{
    memory_budget = budget != 0 ? budget : png_decoder_memory;
}
