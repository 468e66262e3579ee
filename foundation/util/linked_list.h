// Deleting a whole singly linked list of records that own nothing else.
#pragma once

// Deletes every node of the list linked through `next` and leaves *head empty.
template <typename Node>
void DeleteList(Node** head) {
    Node* node = *head;
    *head = nullptr;
    while (node) {
        Node* following = node->next;
        delete node;
        node = following;
    }
}
